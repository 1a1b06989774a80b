// The general method's model: LZ77 over a 64 KB window, every decision an
// adaptive binary probability of the range coder (the layout of the LZMA
// format: literals by the previous byte's high bits and the position, a
// "matched" literal after a match, four repeat distances, a length coder,
// distance slots with reverse-coded low bits). One template per symbol
// serves the decoder in EXPLODE.EXE, the host encoder and its price
// estimates, so they cannot drift apart.
#pragma once
#include <stdint.h>

#include "cmp/probability.h"

const int LZ_STATES = 12;
const int LZ_LIT_STATES = 7;  // states below this follow a literal
const int LZ_MAX_PB = 4;      // position bits of the match flags and lengths
const int LZ_MAX_LCLP = 3;    // literal context bits + literal position bits (12 KB of tables)
const int LZ_MIN_MATCH = 2;
const int LZ_LEN_LOW = 8, LZ_LEN_MID = 8, LZ_LEN_HIGH = 256;
const int LZ_MAX_MATCH = LZ_MIN_MATCH + LZ_LEN_LOW + LZ_LEN_MID + LZ_LEN_HIGH - 1;  // 273
const int LZ_LEN_STATES = 4;    // distance slots chosen by min(len - 2, 3)
const int LZ_SLOT_BITS = 5;     // 32 slots reach 65536
const int LZ_END_SPECIAL = 14;  // slots 4..13: all low bits modelled
const int LZ_FULL_DISTANCES = 128;
const int LZ_ALIGN_BITS = 4;
const uint32_t LZ_WINDOW = 0x10000;  // the farthest a match reaches back
// Adaptation shift of every probability, chosen per file: fast for small
// files, slower for large ones.
const int LZ_MIN_RATE = 4, LZ_MAX_RATE = 5;
const uint16_t LZ_PROB_INIT = PROB_ONE / 2;

struct lz_length_model {
  uint16_t choice, choice2;
  uint16_t low[1 << LZ_MAX_PB][LZ_LEN_LOW];
  uint16_t mid[1 << LZ_MAX_PB][LZ_LEN_MID];
  uint16_t high[LZ_LEN_HIGH];
};

// Every probability, then the per-file parameters and the coding state.
struct lz_model {
  uint16_t is_match[LZ_STATES][1 << LZ_MAX_PB];
  uint16_t is_rep[LZ_STATES];
  uint16_t is_rep0[LZ_STATES];
  uint16_t is_rep1[LZ_STATES];
  uint16_t is_rep2[LZ_STATES];
  uint16_t is_rep0_long[LZ_STATES][1 << LZ_MAX_PB];
  uint16_t slot[LZ_LEN_STATES][1 << LZ_SLOT_BITS];
  uint16_t special[LZ_FULL_DISTANCES];
  uint16_t align[1 << LZ_ALIGN_BITS];
  lz_length_model len, rep_len;
  uint16_t literal[0x300 << LZ_MAX_LCLP];
  // Parameters: literal context bits, adaptation shift, literal and match
  // position masks.
  uint8_t lc, rate;
  uint16_t lp_mask, pb_mask;
  // Coding state.
  uint8_t state;
  uint32_t rep[4];
};

// The two parameter bytes after the header: lc | lp << 4, then pb | rate
// << 4. false if they are out of range.
bool lz_init(lz_model* m, uint8_t lclp, uint8_t pb_rate);

// One symbol: what the encoder passes and the decoder gets back.
enum lz_kind : uint8_t { LZ_LITERAL, LZ_MATCH, LZ_SHORT_REP, LZ_REP };
struct lz_op {
  lz_kind kind;
  uint8_t rep_index;  // LZ_REP: which repeat distance, 0..3
  uint16_t len;       // LZ_MATCH, LZ_REP: bytes, 2..273
  uint32_t dist;      // LZ_MATCH: 1..65536 (LZ_REP: filled in from rep[])
  uint8_t byte;       // LZ_LITERAL
};

#define LZ_INLINE inline __attribute__((always_inline))

// The adaptation of every probability after its bit.
LZ_INLINE void lz_adapt_one(uint16_t* p, unsigned rate) { *p = (uint16_t)(*p + ((PROB_ONE - *p) >> rate)); }
LZ_INLINE void lz_adapt_zero(uint16_t* p, unsigned rate) { *p = (uint16_t)(*p - (*p >> rate)); }
LZ_INLINE void lz_adapt(uint16_t* p, unsigned bit, unsigned rate) {
  if (bit)
    lz_adapt_one(p, rate);
  else
    lz_adapt_zero(p, rate);
}

// C::code(p, bit) codes one bit with probability *p of a one, adapts *p and
// returns the bit; C::direct(bit) codes a bit at one half.
template <class C>
LZ_INLINE unsigned lz_tree(C& c, uint16_t* probs, int bits, unsigned value) {
  unsigned m = 1;
  for (int i = bits - 1; i >= 0; i--)
    m = m << 1 | c.code(&probs[m], (value >> i) & 1);
  return m - (1u << bits);
}

template <class C>
LZ_INLINE unsigned lz_reverse_tree(C& c, uint16_t* probs, int bits, unsigned value) {
  unsigned m = 1, out = 0;
  for (int i = 0; i < bits; i++) {
    unsigned b = c.code(&probs[m], (value >> i) & 1);
    m = m << 1 | b;
    out |= b << i;
  }
  return out;
}

template <class C>
LZ_INLINE unsigned lz_code_length(C& c, lz_length_model* l, unsigned pos_state, unsigned len) {
  len -= LZ_MIN_MATCH;
  if (!c.code(&l->choice, len >= LZ_LEN_LOW))
    return LZ_MIN_MATCH + lz_tree(c, l->low[pos_state], 3, len);
  len -= LZ_LEN_LOW;
  if (!c.code(&l->choice2, len >= LZ_LEN_MID))
    return LZ_MIN_MATCH + LZ_LEN_LOW + lz_tree(c, l->mid[pos_state], 3, len);
  return LZ_MIN_MATCH + LZ_LEN_LOW + LZ_LEN_MID + lz_tree(c, l->high, 8, len - LZ_LEN_MID);
}

inline unsigned lz_slot_of(uint32_t d) {  // d = distance - 1
  if (d < 4)
    return d;
  int top = 31;
  while (!(d >> top))
    top--;
  return (unsigned)(top * 2 + ((d >> (top - 1)) & 1));
}

// Codes distance - 1 for a match of length len; returns it.
template <class C>
LZ_INLINE uint32_t lz_code_distance(C& c, lz_model* m, unsigned len, uint32_t d) {
  unsigned len_state = len - LZ_MIN_MATCH < LZ_LEN_STATES ? len - LZ_MIN_MATCH : LZ_LEN_STATES - 1;
  unsigned slot = lz_tree(c, m->slot[len_state], LZ_SLOT_BITS, lz_slot_of(d));
  if (slot < 4)
    return slot;
  unsigned footer = (slot >> 1) - 1;
  uint32_t base = (uint32_t)(2 | (slot & 1)) << footer;
  if (slot < LZ_END_SPECIAL)
    return base + lz_reverse_tree(c, m->special + base - slot - 1, footer, d - base);
  uint32_t direct = 0;
  for (int i = (int)footer - LZ_ALIGN_BITS - 1; i >= 0; i--)
    direct = direct << 1 | c.direct(((d - base) >> (i + LZ_ALIGN_BITS)) & 1);
  return base + (direct << LZ_ALIGN_BITS) + lz_reverse_tree(c, m->align, LZ_ALIGN_BITS, d - base);
}

// A literal, most significant bit first; after a match, the byte at the
// last distance steers its probabilities until the first bit where the two
// differ.
template <class C>
LZ_INLINE unsigned lz_code_literal(C& c, lz_model* m, uint32_t pos, unsigned prev, unsigned match_byte, unsigned byte) {
  uint16_t* probs = m->literal + 0x300 * (((pos & m->lp_mask) << m->lc) + (prev >> (8 - m->lc)));
  unsigned sym = 1;
  if (m->state >= LZ_LIT_STATES) {
    // While the bits agree with the match byte's, the probabilities of
    // 0x100 + (its bit << 8) + sym; from the first difference on, the plain ones.
    do {
      unsigned mbit = (match_byte >> 7) & 1;
      match_byte <<= 1;
      unsigned b = c.code(&probs[0x100 + (mbit << 8) + sym], (byte >> 7) & 1);
      byte <<= 1;
      sym = sym << 1 | b;
      if (b != mbit)
        break;
    } while (sym < 0x100);
  }
  while (sym < 0x100) {
    sym = sym << 1 | c.code(&probs[sym], (byte >> 7) & 1);
    byte <<= 1;
  }
  return sym & 0xFF;
}

LZ_INLINE uint8_t lz_after_literal(uint8_t s) { return s < 4 ? 0 : (s < 10 ? s - 3 : s - 6); }
LZ_INLINE uint8_t lz_after_match(uint8_t s) { return s < LZ_LIT_STATES ? 7 : 10; }
LZ_INLINE uint8_t lz_after_rep(uint8_t s) { return s < LZ_LIT_STATES ? 8 : 11; }
LZ_INLINE uint8_t lz_after_short_rep(uint8_t s) { return s < LZ_LIT_STATES ? 9 : 11; }

// One symbol at output position pos. For a literal the caller gives prev
// (the byte before pos, 0 at the start) and c.back(d), the byte d back.
// Updates the state and the repeat distances; op->dist is the distance used.
template <class C>
LZ_INLINE void lz_code_op(C& c, lz_model* m, uint32_t pos, unsigned prev, lz_op* op) {
  unsigned ps = pos & m->pb_mask;
  uint8_t s = m->state;
  if (!c.code(&m->is_match[s][ps], op->kind != LZ_LITERAL)) {
    unsigned match_byte = s >= LZ_LIT_STATES ? c.back(m->rep[0]) : 0;
    op->kind = LZ_LITERAL;
    op->byte = (uint8_t)lz_code_literal(c, m, pos, prev, match_byte, op->byte);
    m->state = lz_after_literal(s);
    return;
  }
  if (!c.code(&m->is_rep[s], op->kind >= LZ_SHORT_REP)) {
    op->kind = LZ_MATCH;
    op->len = (uint16_t)lz_code_length(c, &m->len, ps, op->len);
    uint32_t d = lz_code_distance(c, m, op->len, op->dist - 1);
    m->rep[3] = m->rep[2];
    m->rep[2] = m->rep[1];
    m->rep[1] = m->rep[0];
    m->rep[0] = op->dist = d + 1;
    m->state = lz_after_match(s);
    return;
  }
  if (!c.code(&m->is_rep0[s], op->kind == LZ_REP && op->rep_index > 0)) {
    if (!c.code(&m->is_rep0_long[s][ps], op->kind == LZ_REP)) {
      op->kind = LZ_SHORT_REP;
      op->len = 1;
      op->dist = m->rep[0];
      m->state = lz_after_short_rep(s);
      return;
    }
    op->rep_index = 0;
  } else {
    uint32_t d;
    if (!c.code(&m->is_rep1[s], op->rep_index > 1)) {
      op->rep_index = 1;
      d = m->rep[1];
    } else {
      if (!c.code(&m->is_rep2[s], op->rep_index > 2)) {
        op->rep_index = 2;
        d = m->rep[2];
      } else {
        op->rep_index = 3;
        d = m->rep[3];
        m->rep[3] = m->rep[2];
      }
      m->rep[2] = m->rep[1];
    }
    m->rep[1] = m->rep[0];
    m->rep[0] = d;
  }
  op->kind = LZ_REP;
  op->dist = m->rep[0];
  op->len = (uint16_t)lz_code_length(c, &m->rep_len, ps, op->len);
  m->state = lz_after_rep(s);
}
