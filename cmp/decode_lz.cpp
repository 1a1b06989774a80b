// Decoder of the general method (method 1, LZ77 with a range coder);
// format in docs/cmp-format.md, model in cmp/model_lz.h.
#include "cmp/range_decoder.h"
#include "cmp/model_lz.h"
#include "cmp/window.h"

using namespace cmpdec;

namespace {

// The range decoder of cmp/decode_stream.h with its two registers held in
// the object, which lives in the decoding loop only: the compiler keeps
// them in machine registers across the inlined bit decisions instead of
// loading and storing them for every bit. (A loop per rate, with the shift
// a constant, saved 3% of the instructions on text and cost 7 KB of code,
// which EXPLODE's segment cannot spare.)
struct lz_decoder {
  stream& st;
  uint32_t range, value;  // st.range and st.code while the loop runs
  unsigned rate;
  LZ_INLINE unsigned code_bit(uint16_t* p) {
    uint32_t bound = (range >> PROB_BITS) * *p;
    unsigned b;
    if (value < bound) {
      range = bound;
      lz_adapt_one(p, rate);
      b = 1;
    } else {
      value -= bound;
      range -= bound;
      lz_adapt_zero(p, rate);
      b = 0;
    }
    // A rate of 5 keeps every probability within 31/4096 of 0 and 1, so
    // that a bit shrinks the range by less than 2^8 and one byte suffices;
    // at 4 (15/4096) it may take two.
    while (range < RANGE_TOP) {
      range <<= 8;
      value = value << 8 | next_byte(st);
    }
    return b;
  }
  LZ_INLINE unsigned code(uint16_t* p, unsigned) { return code_bit(p); }
  LZ_INLINE unsigned direct(unsigned) {
    range >>= 1;
    unsigned b = 0;
    if (value < range) {
      b = 1;
    } else {
      value -= range;
    }
    if (range < RANGE_TOP) {
      range <<= 8;
      value = value << 8 | next_byte(st);
    }
    return b;
  }
  LZ_INLINE unsigned back(uint32_t d) { return cmpwin::get((uint16_t)(st.out_pos - d)); }
};

LZ_INLINE cmp_result run_ops(lz_decoder& c, lz_model* m, uint32_t length);

}  // namespace

cmp_result cmp_decode_lz(stream& st, uint32_t length) {
  uint8_t lclp = next_byte(st), pb = next_byte(st);
  if (st.failure != CMP_OK)
    return st.failure;
  lz_model* m = &st.m.lz;
  if (!lz_init(m, lclp, pb))
    return CMP_CORRUPT;
  cmp_result r = range_start(st);
  if (r != CMP_OK)
    return r;
  lz_decoder c = {st, st.range, st.code, m->rate};
  r = run_ops(c, m, length);
  st.range = c.range;
  st.code = c.value;
  return range_finish(st, r);
}

namespace {

// The symbols until length bytes are out.
LZ_INLINE cmp_result run_ops(lz_decoder& c, lz_model* m, uint32_t length) {
  stream& st = c.st;
  cmp_result r;
  lz_op op;
  unsigned prev = 0;
  while (st.out_pos < length) {
    lz_code_op(c, m, st.out_pos, prev, &op);
    if (st.failure != CMP_OK)
      return st.failure;
    if (op.kind == LZ_LITERAL) {
      prev = op.byte;
      r = put_byte(st, op.byte);
      if (r != CMP_OK)
        return r;
      continue;
    }
    // Never before the first byte, never past the header's length.
    uint32_t d = op.dist;
    if (d > st.out_pos || op.len > length - st.out_pos)
      return CMP_CORRUPT;
    unsigned left = op.len;
    while (left != 0) {
      // Up to the next flush, byte by byte: a match may overlap itself.
      unsigned run = OUT_CHUNK - (st.out_pos & (OUT_CHUNK - 1));
      if (run > left)
        run = left;
      left -= run;
      uint16_t to = (uint16_t)st.out_pos;
      st.out_pos += run;
      do {
        cmpwin::put(to, cmpwin::get((uint16_t)(to - d)));
        to++;
      } while (--run != 0);
      if ((st.out_pos & (OUT_CHUNK - 1)) == 0) {
        r = flush_out(st);
        if (r != CMP_OK)
          return r;
      }
    }
    prev = cmpwin::get((uint16_t)(st.out_pos - 1));
  }
  return CMP_OK;
}

}  // namespace
