// General method model; see model_general.h.
#include "cmp/model_general.h"

const int MIXER_SHIFT = 16;
const int MIXER_RATE_SHIFT = 10;
const int32_t WEIGHT_LIMIT = 1 << 19;
const int BIAS_INPUT = 256;

static uint32_t mix32(uint32_t h) {
  h ^= h >> 16;
  h *= 0x85EBCA6Bu;
  h ^= h >> 13;
  return h;
}

static void set_contexts(general_model* m) {
  uint32_t h = m->history;
  m->ctx_hash[1] = mix32((h & 0xFF) | 0x100u);
  m->ctx_hash[2] = mix32((h & 0xFFFF) * 0x2F0B3A49u + 2);
  m->ctx_hash[3] = mix32((h & 0xFFFFFF) * 0x9E3779B1u + 3);
  m->ctx_hash[4] = mix32(h * 0x6F4F2A3Bu + 4);
  m->ctx_hash[5] = mix32(m->word * 0x5BD1E995u + 5);
}

void general_init(general_model* m) {
  mix_init();
  for (int i = 0; i < (1 << GEN_HASH_BITS); i++) m->hashed[i] = COUNTER_INIT;
  for (int i = 0; i < 256; i++) m->order0[i] = COUNTER_INIT;
  for (int s = 0; s < GEN_WEIGHT_SETS; s++)
    for (int i = 0; i < GEN_INPUTS; i++) m->weight[s][i] = (1 << MIXER_SHIFT) / 4;
  m->history = 0;
  m->word = 0;
  m->partial = 1;
  m->bitpos = 0;
  m->pr = PROB_ONE / 2;
  set_contexts(m);
}

int general_predict(general_model* m) {
  m->counter[0] = &m->order0[m->partial];
  for (int i = 1; i < GEN_INPUTS - 1; i++) {
    uint32_t slot = ((m->ctx_hash[i] + (uint32_t)m->partial) * 0x9E3779B1u) >> (32 - GEN_HASH_BITS);
    m->counter[i] = &m->hashed[slot];
  }
  const int32_t* w = m->weight[m->bitpos];
  int32_t dot = 0;
  for (int i = 0; i < GEN_INPUTS - 1; i++) {
    m->st[i] = (int16_t)stretch(counter_p(*m->counter[i]));
    dot += (m->st[i] * w[i]) >> MIXER_SHIFT;
  }
  m->st[GEN_INPUTS - 1] = BIAS_INPUT;
  dot += (BIAS_INPUT * w[GEN_INPUTS - 1]) >> MIXER_SHIFT;
  if (dot > STRETCH_LIMIT) dot = STRETCH_LIMIT;
  if (dot < -STRETCH_LIMIT) dot = -STRETCH_LIMIT;
  m->pr = clamp_prob(squash(dot));
  return m->pr;
}

void general_update(general_model* m, int bit) {
  int err = ((bit << PROB_BITS) - m->pr) * 6;
  int32_t* w = m->weight[m->bitpos];
  for (int i = 0; i < GEN_INPUTS; i++) {
    int32_t v = w[i] + ((m->st[i] * err) >> MIXER_RATE_SHIFT);
    w[i] = v > WEIGHT_LIMIT ? WEIGHT_LIMIT : (v < -WEIGHT_LIMIT ? -WEIGHT_LIMIT : v);
  }
  for (int i = 0; i < GEN_INPUTS - 1; i++) counter_update(m->counter[i], bit);
  m->partial = m->partial << 1 | bit;
  m->bitpos++;
  if (m->bitpos == 8) {
    int byte = m->partial & 0xFF;
    m->history = m->history << 8 | (uint32_t)byte;
    int lower = byte | 0x20;
    if (lower >= 'a' && lower <= 'z') m->word = (m->word + (uint32_t)lower) * 0x01000193u;
    else m->word = 0;
    m->partial = 1;
    m->bitpos = 0;
    set_contexts(m);
  }
}
