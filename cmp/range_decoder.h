// The range decoder of the range-coded methods (docs/cmp-format.md), over
// the registers the stream keeps for it.
#pragma once
#include <stdint.h>

#include "cmp/decode_stream.h"
#include "cmp/probability.h"

namespace cmpdec {

constexpr uint32_t RANGE_TOP = 1u << 24;

// bit(p1, ignored) decodes one bit whose probability of a one is p1 / 4096,
// in the shape of the encoder's bit(p1, bit) so that the models drive both
// alike.
struct range_decoder {
  stream& st;
  int bit(int p1, int) {
    uint32_t bound = (st.range >> PROB_BITS) * static_cast<uint32_t>(p1);
    int b;
    if (st.code < bound) {
      st.range = bound;
      b = 1;
    } else {
      st.code -= bound;
      st.range -= bound;
      b = 0;
    }
    while (st.range < RANGE_TOP) {
      st.range <<= 8;
      st.code = st.code << 8 | next_byte(st);
    }
    return b;
  }
  // n (0..20) equiprobable bits at once, as the encoder's bits(n, v) codes
  // them. In a damaged stream the quotient may exceed n bits; callers mask
  // or check what they use it for.
  uint32_t bits(int n, uint32_t) {
    st.range >>= n;
    uint32_t v = st.code / st.range;
    st.code -= v * st.range;
    while (st.range < RANGE_TOP) {
      st.range <<= 8;
      st.code = st.code << 8 | next_byte(st);
    }
    return v;
  }
};

// Reads the range coder's first five bytes.
inline cmp_result range_start(stream& st) {
  st.range = 0xFFFFFFFFu;
  st.code = 0;
  // The encoder's first byte is always 0 (its carry slot).
  if (next_byte(st) != 0 && st.failure == CMP_OK)
    return CMP_CORRUPT;
  for (int i = 0; i < 4; i++)
    st.code = st.code << 8 | next_byte(st);
  return st.failure;
}
// The encoder's flush leaves the code register exactly 0 when the last
// symbol is decoded; anything else means the tail was damaged.
inline cmp_result range_finish(stream& st, cmp_result r) { return r == CMP_OK && st.code != 0 ? CMP_CORRUPT : r; }

}  // namespace cmpdec
