// The general method's codes: LZ77 over the 64 KB window with canonical
// Huffman codes for the symbols, in blocks that each bring their own code
// tables (format in docs/cmp-format.md). The alphabets, the value slots of
// lengths and distances and the canonical code assignment live here once,
// for the decoder in EXPLODE.EXE and the host encoder alike, so that the
// two cannot drift apart.
#pragma once
#include <stdint.h>

#include "cmp/cmp_format.h"

// Main alphabet: 256 literals, the end of a block, then the length symbols.
constexpr uint16_t LZ_END_OF_BLOCK = 256;
constexpr uint16_t LZ_FIRST_LENGTH = 257;
constexpr uint16_t LZ_LENGTH_SYMBOLS = 32;
constexpr uint16_t LZ_MAIN_SYMBOLS = LZ_FIRST_LENGTH + LZ_LENGTH_SYMBOLS;  // 289
// Distance alphabet: the three repeat distances, then distance - 1 as a value.
constexpr uint16_t LZ_REPEATS = 3;
constexpr uint16_t LZ_DISTANCE_SYMBOLS = LZ_REPEATS + 40;  // 43: values up to 65535
constexpr uint16_t LZ_MIN_MATCH = 2;
// Value symbols below 16 are the value itself; from 16 on, a slot: a base
// and extra bits (symbol 16 covers 16..23, 17 24..31, 18 32..47, ...).
constexpr uint16_t LZ_DIRECT_VALUES = 16;
constexpr uint32_t LZ_WINDOW = CMP_WINDOW_BYTES;  // the farthest a match reaches back
constexpr uint16_t LZ_MAX_VALUE_LENGTH = 4095;
constexpr uint16_t LZ_MAX_MATCH = LZ_MIN_MATCH + LZ_MAX_VALUE_LENGTH;  // 4097
// Code lengths 1..12: a code table is at most 4,096 entries, built whole.
constexpr uint8_t LZ_MAX_CODE_BITS = 12;
// A distance code at most 11 bits, so that it and its extra bits (14 at
// most) come out of one refill of the decoder's bit buffer.
constexpr uint8_t LZ_MAX_DISTANCE_BITS = 11;
// The code-length alphabet: 0..12 a length, then three run symbols.
constexpr uint8_t LZ_CL_REPEAT = 13;      // the previous length 3..6 times (2 extra bits)
constexpr uint8_t LZ_CL_ZEROS = 14;       // 3..10 zeros (3 extra bits)
constexpr uint8_t LZ_CL_LONG_ZEROS = 15;  // 11..138 zeros (7 extra bits)
constexpr uint8_t LZ_CL_SYMBOLS = 16;
constexpr uint8_t LZ_CL_MAX_BITS = 7;
// The order in which the code-length code's lengths are sent: its last
// ones, rarely used, are left off when zero.
constexpr uint8_t LZ_CL_ORDER[LZ_CL_SYMBOLS] = {14, 15, 13, 0, 5, 6, 7, 4, 8, 3, 9, 2, 10, 1, 11, 12};
constexpr uint16_t LZ_CODE_LENGTHS = LZ_MAIN_SYMBOLS + LZ_DISTANCE_SYMBOLS;
// Initial repeat distances.
constexpr uint16_t LZ_REP_INIT[LZ_REPEATS] = {1, 2, 4};

#define LZ_INLINE inline __attribute__((always_inline))

// Extra bits and base of value symbol s (0 .. LZ_DIRECT_VALUES + 23).
LZ_INLINE unsigned lz_extra_bits(unsigned s) { return s < LZ_DIRECT_VALUES ? 0 : ((s - 8) >> 1) - 1; }
LZ_INLINE uint32_t lz_value_base(unsigned s) {
  return s < LZ_DIRECT_VALUES ? s : static_cast<uint32_t>(2 | (s & 1)) << lz_extra_bits(s);
}
// The symbol of value v.
inline unsigned lz_value_symbol(uint32_t v) {
  if (v < LZ_DIRECT_VALUES)
    return v;
  unsigned top = 31;
  while (!(v >> top))
    top--;
  return top * 2 + ((v >> (top - 1)) & 1) + 8;
}

// A table entry: the symbol and the bits its code takes.
constexpr unsigned LZ_ENTRY_SYMBOL = 0x1FF;
constexpr unsigned LZ_ENTRY_SHIFT = 9;

// Places the canonical code of lengths[0..n) (each 0..LZ_MAX_CODE_BITS,
// 0: no code): symbols by length, then by number, each given the next code
// of its length. Returns the index bits of the code's table (its longest
// code) and calls place(s, first, count, length) for each symbol with a
// code: its entries in that table (its code is first >> (bits - length)).
// Accepted: a complete code; one symbol of length 1 and no other, whose
// symbol then takes no bits (a table of one entry); no symbol at all (0 and
// no call). -1 for an over-subscribed or incomplete code.
template <class Place>
inline int lz_canonical(const uint8_t* lengths, unsigned n, Place place) {
  uint16_t count[LZ_MAX_CODE_BITS + 1] = {};
  unsigned bits = 0;
  for (unsigned s = 0; s < n; s++) {
    unsigned len = lengths[s];
    count[len]++;
    if (len > bits)
      bits = len;
  }
  uint32_t next[LZ_MAX_CODE_BITS + 1];
  uint32_t at = 0;
  for (unsigned len = 1; len <= bits; len++) {
    next[len] = at;
    at += static_cast<uint32_t>(count[len]) << (bits - len);
  }
  if (bits == 1 && at == 1) {  // the one-symbol code
    for (unsigned s = 0; s < n; s++)
      if (lengths[s])
        place(s, 0, 1, 0);
    return 0;
  }
  if (at != 1u << bits)
    return bits ? -1 : 0;
  for (unsigned s = 0; s < n; s++) {
    unsigned len = lengths[s];
    if (len) {
      uint32_t step = 1u << (bits - len);
      place(s, next[len], step, len);
      next[len] += step;
    }
  }
  return static_cast<int>(bits);
}

// The decoder's state (one member of the decoder's method_state union):
// the tables of the current block, indexed by the next `bits` bits of input,
// each entry a symbol and the bits its code takes.
struct lz_state {
  uint16_t main[1 << LZ_MAX_CODE_BITS];
  uint16_t distance[1 << LZ_MAX_CODE_BITS];
  uint16_t cl[1 << LZ_CL_MAX_BITS];
  uint8_t lengths[LZ_CODE_LENGTHS];
  uint32_t rep[LZ_REPEATS];
};
