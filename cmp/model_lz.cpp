// The general method's model: its parameters and initial state; the symbols
// are coded by the templates of model_lz.h.
#include "cmp/model_lz.h"

static void fill(uint16_t* p, unsigned count) {
  for (unsigned i = 0; i < count; i++)
    p[i] = LZ_PROB_INIT;
}

#define LZ_FILL(member) fill((uint16_t*)&(member), sizeof(member) / 2)

bool lz_init(lz_model* m, uint8_t lclp, uint8_t pb_rate) {
  unsigned lc = lclp & 15, lp = lclp >> 4, pb = pb_rate & 15, rate = pb_rate >> 4;
  if (lc + lp > LZ_MAX_LCLP || pb > LZ_MAX_PB || rate < LZ_MIN_RATE || rate > LZ_MAX_RATE)
    return false;
  LZ_FILL(m->is_match);
  LZ_FILL(m->is_rep);
  LZ_FILL(m->is_rep0);
  LZ_FILL(m->is_rep1);
  LZ_FILL(m->is_rep2);
  LZ_FILL(m->is_rep0_long);
  LZ_FILL(m->slot);
  LZ_FILL(m->special);
  LZ_FILL(m->align);
  LZ_FILL(m->len);
  LZ_FILL(m->rep_len);
  fill(m->literal, 0x300u << (lc + lp));  // only the part this file's lc and lp use
  m->lc = (uint8_t)lc;
  m->rate = (uint8_t)rate;
  m->lp_mask = (uint16_t)((1u << lp) - 1);
  m->pb_mask = (uint16_t)((1u << pb) - 1);
  m->state = 0;
  for (int i = 0; i < 4; i++)
    m->rep[i] = 1;
  return true;
}
