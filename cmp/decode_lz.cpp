// Decoder of the general method (method 1: LZ77 with canonical Huffman
// codes in blocks); format in docs/cmp-format.md, codes in cmp/lz_codes.h.
// Built into EXPLODE.EXE and the host tools.
#include "cmp/decode_stream.h"
#include "cmp/lz_codes.h"
#include "cmp/window.h"

using namespace cmpdec;

namespace {

// The input as bits, most significant first, left-justified in buf: count
// of them are input. Refilled a byte at a time to at least 25 bits, which
// covers a main code (12 bits) and a length's extra bits (10), or a
// distance code (11) and a distance's extra bits (14). Past the end of the input it takes zero bytes
// (phantom), which the last symbols' refills may need; a stream that
// consumes one is truncated. More than 4 of them cannot all be in buf, so
// the 5th ends the symbol loop at once by lowering its limit.
struct bit_reader {
  uint32_t buf;
  unsigned count;
  unsigned phantom;
  uint32_t limit;  // the loop runs while fewer bytes than this are out
  LZ_INLINE void fill(stream& s) {
    while (count <= 24) {
      uint8_t b = next_byte(s);
      if (s.failure != CMP_OK && ++phantom > 4)
        limit = 0;
      buf |= static_cast<uint32_t>(b) << (24 - count);
      count += 8;
    }
  }
  // n <= 24 bits as a number (0 for none).
  LZ_INLINE uint32_t take(unsigned n) {
    uint32_t v = (buf >> 1) >> (31 - n);
    buf <<= n;
    count -= n;
    return v;
  }
  // shift: 16 less the table's index bits.
  LZ_INLINE unsigned symbol(const uint16_t* table, unsigned shift) {
    unsigned e = table[(buf >> 16) >> shift];
    unsigned n = e >> LZ_ENTRY_SHIFT;
    buf <<= n;
    count -= n;
    return e & LZ_ENTRY_SYMBOL;
  }
};

// Fills table from n code lengths; 16 less its index bits in *shift. An
// empty code leaves one entry, a symbol outside every alphabet.
bool build_table(const uint8_t* lengths, unsigned n, uint16_t* table, unsigned* shift) {
  table[0] = LZ_ENTRY_SYMBOL;
  int b = lz_canonical(lengths, n, [table](unsigned s, uint32_t first, uint32_t count, unsigned len) {
    uint16_t e = static_cast<uint16_t>(s | len << LZ_ENTRY_SHIFT);
    uint16_t* p = table + first;
    do
      *p++ = e;
    while (--count != 0);
  });
  *shift = 16 - static_cast<unsigned>(b);
  return b >= 0;
}

struct tables {
  unsigned main_shift, distance_shift;
};

// A block's header: the symbol counts, the code-length code, then the main
// and distance code lengths through it.
// The block header's reader, out of line: the symbol loop keeps its own
// copy of the reader in registers.
__attribute__((noinline)) void fill_slowly(stream& s, bit_reader& in) { in.fill(s); }

// An n-bit field of the header.
__attribute__((noinline)) uint32_t field(stream& s, bit_reader& in, unsigned n) {
  fill_slowly(s, in);
  return in.take(n);
}

// The code-length runs (symbols 13, 14, 15): extra bits and least count.
constexpr uint8_t RUN_BITS[3] = {2, 3, 7};
constexpr uint8_t RUN_BASE[3] = {3, 3, 11};

bool read_tables(stream& s, bit_reader& in, lz_state* m, tables* t) {
  uint32_t counts = field(s, in, 15);
  unsigned main_count = LZ_FIRST_LENGTH + 1 + (counts >> 10);
  unsigned distance_count = (counts >> 4) & 63;
  unsigned cl_count = 1 + (counts & 15);
  if (distance_count > LZ_DISTANCE_SYMBOLS)
    return false;
  uint8_t cl_lengths[LZ_CL_SYMBOLS] = {};
  for (unsigned i = 0; i < cl_count; i++)
    cl_lengths[LZ_CL_ORDER[i]] = static_cast<uint8_t>(field(s, in, 3));
  unsigned cl_shift;
  if (!build_table(cl_lengths, LZ_CL_SYMBOLS, m->cl, &cl_shift))
    return false;
  unsigned total = main_count + distance_count;
  uint8_t* len = m->lengths;
  unsigned i = 0;
  while (i < total) {
    fill_slowly(s, in);
    unsigned c = in.symbol(m->cl, cl_shift);
    if (c < LZ_CL_REPEAT) {
      len[i++] = static_cast<uint8_t>(c);
      continue;
    }
    c -= LZ_CL_REPEAT;
    if (c >= 3)
      return false;  // the empty code's symbol
    uint8_t value = 0;
    if (c == 0) {
      if (i == 0)
        return false;
      value = len[i - 1];
    }
    unsigned run = RUN_BASE[c] + field(s, in, RUN_BITS[c]);
    if (run > total - i)
      return false;
    do
      len[i++] = value;
    while (--run != 0);
  }
  return build_table(len, main_count, m->main, &t->main_shift) &&
         build_table(len + main_count, distance_count, m->distance, &t->distance_shift) &&
         t->distance_shift >= 16 - LZ_MAX_DISTANCE_BITS;
}

// Up to the next flush at a time, so that a run never passes the window's
// end.
cmp_result copy(stream& s, uint32_t d, unsigned left) {
  while (left != 0) {
    unsigned run = OUT_CHUNK - (s.out_pos & (OUT_CHUNK - 1));
    if (run > left)
      run = left;
    left -= run;
    const uint16_t to = static_cast<uint16_t>(s.out_pos);
    s.out_pos += run;
    cmpwin::copy(to, static_cast<uint16_t>(to - d), static_cast<uint16_t>(run));
    if ((s.out_pos & (OUT_CHUNK - 1)) == 0) {
      cmp_result r = flush_out(s);
      if (r != CMP_OK)
        return r;
    }
  }
  return CMP_OK;
}

// What went wrong after the input ended is the end's fault.
cmp_result damaged(const stream& s, const bit_reader& in) {
  return in.phantom * 8 > in.count ? s.failure : CMP_CORRUPT;
}

}  // namespace

cmp_result cmp_decode_lz(stream& s, uint32_t length) {
  if (length == 0)
    return CMP_OK;
  lz_state* m = &s.m.lz;
  for (unsigned k = 0; k < LZ_REPEATS; k++)
    m->rep[k] = LZ_REP_INIT[k];
  bit_reader in = {0, 0, 0, length};
  tables t;
  // Each block: its tables, then symbols up to its end-of-block symbol or
  // the last byte of the file (the last block has none).
  while (s.out_pos < in.limit) {
    bit_reader header = in;
    bool sound = read_tables(s, header, m, &t);
    in = header;
    if (!sound)
      return damaged(s, in);
    while (s.out_pos < in.limit) {
      in.fill(s);
      unsigned sym = in.symbol(m->main, t.main_shift);
      if (sym < LZ_END_OF_BLOCK) {
        cmp_result r = put_byte(s, static_cast<uint8_t>(sym));
        if (r != CMP_OK)
          return r;
        continue;
      }
      if (sym == LZ_END_OF_BLOCK)
        break;
      sym -= LZ_FIRST_LENGTH;
      if (sym >= LZ_LENGTH_SYMBOLS)
        return damaged(s, in);
      unsigned len = LZ_MIN_MATCH + lz_value_base(sym) + in.take(lz_extra_bits(sym));
      in.fill(s);
      sym = in.symbol(m->distance, t.distance_shift);
      uint32_t d;
      if (sym < LZ_REPEATS) {
        d = m->rep[sym];
        if (sym != 0) {
          m->rep[sym] = m->rep[sym - 1];
          if (sym == 2)
            m->rep[1] = m->rep[0];
          m->rep[0] = d;
        }
      } else {
        sym -= LZ_REPEATS;
        if (sym >= LZ_DISTANCE_SYMBOLS - LZ_REPEATS)
          return damaged(s, in);
        d = 1 + lz_value_base(sym) + in.take(lz_extra_bits(sym));
        m->rep[2] = m->rep[1];
        m->rep[1] = m->rep[0];
        m->rep[0] = d;
      }
      // Never before the first byte, never past the header's length. These
      // two keep every access inside a window of cmp_window_paragraphs:
      // a literal goes to out_pos < length, a match to [out_pos, out_pos +
      // len) and from [out_pos - d, out_pos - d + len), all below length,
      // and a flush reads what was written. Up to 64 KB those are the
      // 16-bit offsets themselves, inside a block of length bytes; a
      // longer file has the whole 64 KB, which the offsets wrap around.
      if (d > s.out_pos || len > length - s.out_pos)
        return damaged(s, in);
      cmp_result r = copy(s, d, len);
      if (r != CMP_OK)
        return r;
    }
  }
  // The input must end within the last byte read, its unused bits zero.
  if (in.phantom * 8 > in.count || s.out_pos != length)
    return s.failure != CMP_OK ? s.failure : CMP_TRUNCATED;
  if (s.failure == CMP_READ_FAILED)
    return CMP_READ_FAILED;
  unsigned real = in.count - in.phantom * 8;
  if (real >= 8)
    return CMP_BAD_LENGTH;
  if (in.take(real) != 0)
    return CMP_CORRUPT;
  s.failure = CMP_OK;  // the end of input met by the refills, not used
  return CMP_OK;
}
