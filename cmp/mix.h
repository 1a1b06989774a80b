// Probability arithmetic shared by the models: 12-bit probabilities, the
// logistic squash/stretch pair, and the adaptive counters. Integer only, so
// the DOS build needs neither a floating-point unit nor libgcc.
#pragma once
#include <stdint.h>

const int PROB_BITS = 12;
const int PROB_ONE = 1 << PROB_BITS;
const int STRETCH_LIMIT = 2047;

// 4096 / (1 + e^(-d/256)), for d in -2047..2047.
int squash(int d);
// Inverse of squash, from a table built by mix_init (514 bytes of .bss).
int stretch(int p12);
void mix_init();

inline int clamp_prob(int p) { return p < 1 ? 1 : (p > PROB_ONE - 1 ? PROB_ONE - 1 : p); }

// Counter with a learning rate that falls as it is used: 12 bits of
// probability of a one over 4 bits of use count. Starts at 1/2, count 0.
const uint16_t COUNTER_INIT = (PROB_ONE / 2) << 4;
void counter_update(uint16_t* c, int bit);
inline int counter_p(uint16_t c) { return clamp_prob(c >> 4); }

// Plain exponential-decay probability (16 bits of P(1)), for the audio coder.
const uint16_t PROB16_INIT = 1 << 15;
inline void prob16_update(uint16_t* p, int bit, int rate) {
  if (bit)
    *p = (uint16_t)(*p + ((65535 - *p) >> rate));
  else
    *p = (uint16_t)(*p - (*p >> rate));
}
inline int prob16_p(uint16_t p) { return clamp_prob(p >> 4); }

// A plain order-0 byte coder: 255 counters in a binary tree (tree[1..255]).
template <class C>
int order0_code_byte(uint16_t* tree, C& coder, int byte) {
  int node = 1;
  for (int i = 7; i >= 0; i--) {
    int b = coder.bit(counter_p(tree[node]), (byte >> i) & 1);
    counter_update(&tree[node], b);
    node = node << 1 | b;
  }
  return node & 0xFF;
}
