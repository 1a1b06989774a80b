// The bit-oriented LZ form of a packed DOS program's image, as the stub in
// dos/packed_stub.S expands it: the encoder (host only) and a decoder that
// follows the stub step by step, for the tool's own check and the tests.
//
// The stream mixes whole bytes (literals, the low byte of a distance) with
// flag and count bits, taken from 16-bit words that sit in the stream where
// the stub needs their first bit (most significant bit first; the word is
// little-endian, as lodsw reads it). Counts are Elias gamma codes, a 0 bit
// and a value bit for each bit of the value below its top one, then a 1:
//   1 = "1", 2 = "0 0 1", 3 = "0 1 1", 4 = "0 0 0 0 1", ...
// The stream is
//   literals [flag literals-or-match ...]
// where a run of literals is gamma(count) and as many bytes, and after a
// run of literals a 0 flag is a match at the distance of the match before
// (gamma(length), never the first match), a 1 flag a match at a new
// distance; after a match a 0 flag is a run of literals, a 1 a new
// distance. A new distance d is gamma(256 - high byte of (65536 - d)), the
// low byte of 65536 - d, then gamma(length - 1): distances 1..256 take one
// bit and the byte. A new distance whose gamma is 256 ends the stream.
//
// The image is packed with the operand of every 32-bit near call (66h E8h
// rel32) made the call's target (rel32 plus the address after it): calls
// to one routine from many places then read alike and pack as matches. The
// stub turns them back after the expansion, scanning from the image's
// second byte for E8h behind 66h whose operand lies wholly inside the
// image, up to the E8h of the last such call (calls_scan: the places it
// looks at), and goes on five bytes past the E8h it took, so that it never
// reads a byte it has changed (or the encoder one it has not).
#pragma once
#include <stddef.h>
#include <stdint.h>

#include <vector>

#include "cmp/encode.h"

namespace imagelz {

constexpr unsigned DISTANCE_MAX = 65280;  // the high byte of 65536 - d is at least 1
constexpr unsigned END_MARK = 256;        // the gamma of the high byte that ends the stream
constexpr unsigned BITS_PER_WORD = 16;

// Instructions the stub executes, by path. A rep instruction counts one
// and one more per byte or word it moves, as an emulator that stops at
// every iteration counts it (and as a 386 spends it: 7 clocks and 4 a byte).
constexpr unsigned COST_BIT = 2;        // add, jnz
constexpr unsigned COST_REFILL = 3;     // the jnz not taken, lodsw, xchg, adc: one more than a bit
constexpr unsigned COST_GAMMA = 4;      // call, mov, the last jc and ret, but for the bits
constexpr unsigned COST_GAMMA_BIT = 2;  // adc, jnc: a value bit beyond the top one
constexpr unsigned COST_FLAG = 1;       // the jc or jnc after a flag bit
constexpr unsigned COST_LITERALS = 1;   // rep movsb; one per byte
constexpr unsigned COST_COPY = 4;       // mov, lea, rep movsb, xchg; one per byte
constexpr unsigned COST_DISTANCE = 5;   // neg, jz, mov, lodsb, xchg for a new distance
constexpr unsigned COST_LENGTH = 2;     // inc, jmp after a new distance's length
constexpr unsigned COST_END = 2;        // neg, jz taken at the end mark
constexpr unsigned IMAGE_BASE = 0x100;  // where the image runs: the calls' addresses
constexpr uint8_t CALL_PREFIX = 0x66, CALL_OPCODE = 0xE8;
constexpr unsigned COST_CALLS_START = 3;  // mov di, mov cx, jcxz
constexpr unsigned COST_CALLS_AL = 1;     // mov al, unless the image is one byte
constexpr unsigned COST_SCAN = 1;         // jne; repne scasb one per byte scanned, and one
                                          // more when it stops at CX = 0 rather than on E8h
constexpr unsigned COST_CALL_BYTE = 2;    // cmpb the byte before, jne
constexpr unsigned COST_CALL = 6;         // lea, sub, sbb, add di, sub cx, ja
constexpr unsigned COST_STARTED = 3;      // mov sp, mov ax, jmp
constexpr unsigned COST_START = 9;        // three movs, rep movsw (one per word), mov, jmp, three movs
                                          // (the stub's and its message's words are not in the
                                          // count, nor the check before: dos_packed.ld's
                                          // __check_instructions)

// A byte on the floppy against instructions, as the packer of the .CMP
// files weighs them (cmp/encode.h: the reference PCs' floppy and
// instructions a second, the two waits together). What the parse
// minimises.
constexpr double INSTRUCTIONS_PER_BYTE = CMP_BYTE_WORTH;

struct packed {
  std::vector<uint8_t> stream;
  uint64_t instructions;  // of the expansion by the COST_ model, but for copying the stub's words
  unsigned calls_scan;    // the places the calls' pass looks at (the stub's __calls_scan)
};

// Packs image (at most 65535 bytes, at least 1) with a parse of least
// bytes * INSTRUCTIONS_PER_BYTE + instructions.
packed pack(const std::vector<uint8_t>& image);

// The places the calls' pass looks at: from the second byte to the E8h of
// the last call it takes (0: no call), the same in the image and in the
// image with targets.
unsigned calls_scan(const std::vector<uint8_t>& image);
// The calls' operands of image made targets (to_targets) or back
// (to_relative, as the stub does it; gives its instructions by the model).
void calls_to_targets(std::vector<uint8_t>* image, unsigned scan);
uint64_t calls_to_relative(std::vector<uint8_t>* image, unsigned scan);

// The bits of a new distance (1..DISTANCE_MAX) as the parse prices it (the
// gamma of its high byte and the low byte) and as the stream writes it:
// the tests hold one to the other.
unsigned distance_priced_bits(unsigned distance);
unsigned distance_written_bits(unsigned distance);

// Expands stream into out (exactly length bytes); false for a stream that
// runs short, reaches back before the start or past length, repeats a
// distance before the first, has a gamma past 16 bits, or does not end
// where length ends; then turns the calls back over calls places.
// *instructions gets the stub's count by the model.
bool unpack(const std::vector<uint8_t>& stream, size_t length, unsigned calls, std::vector<uint8_t>* out,
            uint64_t* instructions);

}  // namespace imagelz
