// The byte-oriented LZ form of a packed DOS program's image, as the stub in
// dos/packed_stub.S expands it: the encoder (host only) and a decoder that
// follows the stub step by step, for the tool's own check and the tests.
//
// The stream is a run of tokens. A token byte MMMM O LLL is followed by LLL
// literal bytes (LLL = 7: their count is 7 + the next byte, or, after an FFh,
// the next word), then, unless the literals reached the image's end, a match:
// one offset byte (O = 0: distance 1..256, stored as 256 - distance) or one
// word (O = 1: 65536 - distance), and MMMM + 3 bytes copied from that far
// back (MMMM = 15: 18 + the next byte, or after an FFh the next word + 3).
// The stream ends with the token whose literals end the image.
#pragma once
#include <stddef.h>
#include <stdint.h>

#include <vector>

namespace imagelz {

constexpr unsigned MIN_MATCH = 3;
constexpr unsigned LITERAL_FIELD_MAX = 7;   // this field value: a count byte follows
constexpr unsigned MATCH_FIELD_MAX = 15;    // likewise for the match length
constexpr unsigned EXTEND_WORD = 0xFF;      // count byte: the count is the word that follows
constexpr unsigned SHORT_DISTANCE_MAX = 256;
constexpr unsigned DISTANCE_MAX = 65535;
constexpr unsigned OFFSET_WORD_BIT = 0x08;

// Instructions the stub executes, by path. A rep instruction counts one
// and one more per byte or word it moves, as an emulator that stops at
// every iteration counts it (and as a 386 spends it: 7 clocks and 4 a byte).
constexpr unsigned COST_TOKEN = 4;            // lodsb, mov, and, jz
constexpr unsigned COST_LITERALS = 7;         // cbw, cmp, jne, xchg, rep movsb, cmp, jae; one per byte
constexpr unsigned COST_EXTEND = 7;           // call, xchg, lodsb, cmp, je, add or lodsw, ret
constexpr unsigned COST_MATCH_SHORT = 18;     // offset byte to rep movsb and back; one per byte
constexpr unsigned COST_MATCH_LONG = 19;      // the same with an offset word
constexpr unsigned COST_END = 3;              // mov sp, mov ax, jmp
constexpr unsigned COST_START = 9;            // cld, three movs, rep movsw (one per word), mov, jmp, two movs
                                              // (the stub's own words are not in the count)

// A byte on the floppy against instructions on a 386 (27,000 bytes/s read,
// 2.9 M instructions/s executed): what the parse minimises.
constexpr double INSTRUCTIONS_PER_BYTE = 2900000.0 / 27000.0;

struct packed {
  std::vector<uint8_t> stream;
  uint64_t instructions;  // of the expansion by the COST_ model, but for copying the stub's words
};

// Packs image (at most 65535 bytes, at least 1) with the parse of least
// bytes * INSTRUCTIONS_PER_BYTE + instructions.
packed pack(const std::vector<uint8_t>& image);

// Expands stream into out (exactly length bytes); false for a stream that
// runs short, reaches back before the start or past length, or does not end
// where length ends. *instructions gets the stub's count by the model.
bool unpack(const std::vector<uint8_t>& stream, size_t length, std::vector<uint8_t>* out,
            uint64_t* instructions);

}  // namespace imagelz
