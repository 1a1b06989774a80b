// The byte-oriented LZ form of a packed DOS program's image, as the stub in
// dos/packed_stub.S expands it: the encoder (host only) and a decoder that
// follows the stub step by step, for the tool's own check and the tests.
//
// The stream is a run of tokens. A token byte MMM OO LLL is followed by LLL
// literal bytes (LLL = 7: their count is 7 + the next byte, or, after an FFh,
// the next word), then, unless the literals reached the image's end, a
// match: MMM + 3 bytes (MMM = 7: 10 + the next byte, or after an FFh the
// next word + 3) copied from as far back as
//   OO = 00: one offset byte, 256 - distance (distance 1..256);
//   OO = 01: one offset byte, 512 - distance (257..512);
//   OO = 10: one offset word, 65536 - distance;
//   OO = 11: no offset, the distance of the match before (never the first).
// The stream ends with the token whose literals end the image.
//
// The image is packed with the operand of every 32-bit near call (66h E8h
// rel32) made the call's target (rel32 plus the address after it): calls
// to one routine from many places then read alike and pack as matches. The
// stub turns them back after the expansion, scanning from the image's
// second byte for E8h behind 66h; an operand must lie wholly inside the
// image, and the scan goes on five bytes past the E8h it took, so that it
// never reads a byte it has changed (or the encoder one it has not).
#pragma once
#include <stddef.h>
#include <stdint.h>

#include <vector>

namespace imagelz {

constexpr unsigned MIN_MATCH = 3;
constexpr unsigned LITERAL_FIELD_MAX = 7;   // this field value: a count byte follows
constexpr unsigned MATCH_FIELD_MAX = 7;     // likewise for the match length
constexpr unsigned MATCH_SHIFT = 5;
constexpr unsigned EXTEND_WORD = 0xFF;      // count byte: the count is the word that follows
constexpr unsigned NEAR_DISTANCE_MAX = 256;
constexpr unsigned MID_DISTANCE_MAX = 512;
constexpr unsigned DISTANCE_MAX = 65535;
constexpr unsigned OFFSET_NEAR = 0x00, OFFSET_MID = 0x08, OFFSET_WORD = 0x10, OFFSET_REPEAT = 0x18;
constexpr unsigned OFFSET_MASK = 0x18;

// Instructions the stub executes, by path. A rep instruction counts one
// and one more per byte or word it moves, as an emulator that stops at
// every iteration counts it (and as a 386 spends it: 7 clocks and 4 a byte).
constexpr unsigned COST_TOKEN = 4;            // lodsb, mov, and, jz
constexpr unsigned COST_LITERALS = 7;         // cbw, cmp, jne, xchg, rep movsb, cmp, jae; one per byte
constexpr unsigned COST_EXTEND = 7;           // call, xchg, lodsb, cmp, je, add or lodsw, ret
constexpr unsigned COST_COPY = 13;            // length, rep movsb and back to the token; one per byte
constexpr unsigned COST_OFFSET_NEAR = 7;      // mov, test, jnz, test, jz, lodsb, xchg
constexpr unsigned COST_OFFSET_MID = 8;       // and dec
constexpr unsigned COST_OFFSET_WORD = 8;      // mov, test, jnz, test, jnz, lodsw, xchg, jmp
constexpr unsigned COST_OFFSET_REPEAT = 5;    // mov, test, jnz, test, jnz
constexpr unsigned COST_END = 3;              // mov sp, mov ax, jmp
constexpr unsigned IMAGE_BASE = 0x100;       // where the image runs: the calls' addresses
constexpr uint8_t CALL_PREFIX = 0x66, CALL_OPCODE = 0xE8;
constexpr unsigned COST_CALLS_START = 3;      // mov di, mov cx, jcxz
constexpr unsigned COST_CALLS_AL = 1;         // mov al, unless the image is one byte
constexpr unsigned COST_SCAN = 1;             // jne; repne scasb one per byte scanned, and one
                                              // more when it stops at CX = 0 rather than on E8h
constexpr unsigned COST_CALL_BYTE = 2;        // cmpb the byte before, jne
constexpr unsigned COST_CALL_ROOM = 2;        // cmp cx, jb
constexpr unsigned COST_CALL = 6;             // lea, sub, sbb, add di, sub cx, ja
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

// The calls' operands of image made targets (to_targets) or back
// (to_relative, as the stub does it; gives its instructions by the model).
void calls_to_targets(std::vector<uint8_t>* image);
uint64_t calls_to_relative(std::vector<uint8_t>* image);

// Expands stream into out (exactly length bytes); false for a stream that
// runs short, reaches back before the start or past length, repeats an
// offset before the first, or does not end where length ends.
// *instructions gets the stub's count by the model.
bool unpack(const std::vector<uint8_t>& stream, size_t length, std::vector<uint8_t>* out,
            uint64_t* instructions);

}  // namespace imagelz
