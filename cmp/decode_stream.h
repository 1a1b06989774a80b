// The decoder's shared machinery, for the method decoders only (not a public
// interface): the input buffer, the range decoder, the output ring with its
// CRC-32 and the one block of per-method state. Every piece is inline, so
// the bit path of a method costs no call. Built into EXPLODE.EXE and the
// host tools.
#pragma once
#include <stdint.h>

#include "cmp/decode.h"
#include "cmp/mix.h"
#include "cmp/lz_codes.h"
#include "cmp/model_pcm.h"
#include "cmp/window.h"

namespace cmpdec {

const uint16_t IN_BUFFER_SIZE = 256;  // one source read per 256 bytes is cheap next to decoding them
// The methods write into the 64 KB window (cmp/window.h), which the LZ
// method also copies its matches from; every OUT_CHUNK bytes the new part
// is copied into a near buffer for the sink, which a far window cannot
// reach, and its CRC-32 taken on the way.
const uint16_t OUT_CHUNK = 1024;
const uint32_t RANGE_TOP = 1u << 24;

// State of one method at a time: a method's decoder uses its own member.
union method_state {
  lz_state lz;
  pcm_model pcm;
};

struct stream {
  const cmp_source* src;
  const cmp_sink* sink;
  uint8_t in[IN_BUFFER_SIZE];
  uint16_t in_pos, in_len;
  bool at_end;         // the source said end of input
  cmp_result failure;  // first input failure, CMP_OK while there is none
  uint8_t out[OUT_CHUNK];
  uint32_t out_pos;   // bytes produced
  uint32_t out_done;  // bytes handed to the sink
  uint32_t crc;
  uint32_t range, code;
  method_state m;
};

extern stream st;

// Refills the input buffer; false at the end of input or after a failed
// read (recorded in st.failure).
bool refill();
cmp_result flush_out();

// After the end of input or a failed read it returns 0 and records the
// failure; callers look at st.failure once per output symbol.
__attribute__((always_inline)) inline uint8_t next_byte() {
  if (st.in_pos == st.in_len && !refill()) {
    if (st.failure == CMP_OK)
      st.failure = CMP_TRUNCATED;
    return 0;
  }
  return st.in[st.in_pos++];
}

inline cmp_result put_byte(uint8_t b) {
  cmpwin::put((uint16_t)st.out_pos, b);
  st.out_pos++;
  return (st.out_pos & (OUT_CHUNK - 1)) == 0 ? flush_out() : CMP_OK;
}

// The same with the stream named, as the method decoders call them.
__attribute__((always_inline)) inline uint8_t next_byte(stream&) { return next_byte(); }
inline cmp_result put_byte(stream&, uint8_t b) { return put_byte(b); }

// The range decoder of docs/cmp-format.md: bit(p1, ignored) decodes one bit
// whose probability of a one is p1 / 4096, in the shape of the encoder's
// bit(p1, bit) so that the models drive both alike.
struct range_decoder {
  int bit(int p1, int) {
    uint32_t bound = (st.range >> PROB_BITS) * (uint32_t)p1;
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
      st.code = st.code << 8 | next_byte();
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
      st.code = st.code << 8 | next_byte();
    }
    return v;
  }
};

// Reads the range coder's first five bytes.
cmp_result range_start();

}  // namespace cmpdec

// The methods' decoders: each produces `length` bytes through put_byte.
cmp_result cmp_decode_lz(cmpdec::stream& s, uint32_t length);
cmp_result cmp_decode_audio(uint32_t length);
