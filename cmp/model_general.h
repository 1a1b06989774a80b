// The general method's model: bitwise context mixing of an order-0 table and
// hashed order-1..4 and word contexts, mixed by a small logistic mixer. The
// same code drives the decoder (in EXPLODE.EXE) and the host encoder, so both
// make the same predictions bit for bit.
#pragma once
#include <stdint.h>
#include "cmp/mix.h"

const int GEN_INPUTS = 7;       // order 0, orders 1-4, word, bias
const int GEN_HASH_BITS = 13;   // 8192 counters, 16 KB: the bulk of the budget
const int GEN_WEIGHT_SETS = 8;  // one per bit position in the byte

struct general_model {
  uint16_t hashed[1 << GEN_HASH_BITS];
  uint16_t order0[256];
  int32_t weight[GEN_WEIGHT_SETS][GEN_INPUTS];
  uint32_t ctx_hash[GEN_INPUTS];
  uint16_t* counter[GEN_INPUTS];
  int16_t st[GEN_INPUTS];
  uint32_t history;  // the last four bytes, newest lowest
  uint32_t word;     // hash of the letters of the current word
  int partial;       // bits of the current byte under a leading 1
  int bitpos;
  int pr;
};

void general_init(general_model* m);
int general_predict(general_model* m);  // P(next bit is 1), 12 bits
void general_update(general_model* m, int bit);

// Codes one byte through coder C (whose bit(p1, bit) returns the bit it
// coded); returns the byte, which is what the decoder wants.
template <class C>
int general_code_byte(general_model* m, C& coder, int byte) {
  int out = 0;
  for (int i = 7; i >= 0; i--) {
    int b = coder.bit(general_predict(m), (byte >> i) & 1);
    general_update(m, b);
    out = out << 1 | b;
  }
  return out;
}
