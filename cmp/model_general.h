// The general method's model: bitwise context mixing of an order-0 table,
// hashed order-1..4 and word contexts, and a match model that follows the
// longest recent repeat in an 8 KB window of past bytes; a small logistic
// mixer, its weights chosen by bit position and match state, combines them.
// The same code drives the decoder (in EXPLODE.EXE) and the host encoder, so
// both make the same predictions bit for bit.
#pragma once
#include <stdint.h>
#include "cmp/mix.h"

const int GEN_HASHED = 5;           // orders 1-4 and the word context
const int GEN_INPUTS = GEN_HASHED + 4;  // + order 0, match, match length, bias
const int GEN_HASH_SLOTS = 4096;     // counters, 8 KB
const int GEN_MATCH_STATES = 3;     // no match, short match, long match
const int BYTE_CLASSES = 4;
const int GEN_WEIGHT_SETS = 8 * GEN_MATCH_STATES * BYTE_CLASSES;  // by bit position too
const int MATCH_ENTRIES = 4096;     // recent positions, 8 KB
const int MATCH_MIN = 3;            // bytes hashed to find a repeat
const int MATCH_LONG_MIN = 5;       // ... and to find a more reliable one
const int MATCH_BUCKETS = 16;
// The final probability is refined by an adaptive map from the mixer's
// output, chosen by the match state (none, or length bucket and the bit the
// repeat predicts), 17 points over the stretch domain; a second map, chosen
// by the last byte, refines it again.
const int APM_CONTEXTS = 1 + MATCH_BUCKETS;  // none, or half a bucket and the bit
const int APM_POINTS = 17;
const int APM2_CONTEXTS = 12;  // a hash of the last byte
const uint16_t WINDOW_SIZE = 8192;  // the decoder's output ring
const uint16_t WINDOW_MASK = WINDOW_SIZE - 1;

struct general_model {
  uint16_t hashed[GEN_HASH_SLOTS];
  uint16_t order0[256];
  uint16_t match_table[MATCH_ENTRIES];  // low 16 bits of a position
  uint16_t match_hit[MATCH_BUCKETS];            // P(the repeat goes on), by its length
  int16_t weight[GEN_WEIGHT_SETS][GEN_INPUTS];  // 4.12 fixed point
  uint16_t apm[APM_CONTEXTS][APM_POINTS];  // 16-bit P(1)
  uint16_t apm2[APM2_CONTEXTS][APM_POINTS];
  uint16_t* apm2_slot;
  uint32_t ctx_hash[GEN_HASHED];
  uint16_t* counter[GEN_HASHED + 1];
  int16_t st[GEN_INPUTS];
  uint8_t* window;   // WINDOW_SIZE bytes, owned by the caller
  uint32_t pos;      // bytes coded so far
  uint32_t history;  // the last four bytes, newest lowest
  uint32_t word;     // hash of the letters of the current word
  uint32_t match_ptr;
  uint16_t match_len;  // 0: no repeat is being followed
  int expected;        // the repeat's next byte, -1 once this byte left it
  int partial;         // bits of the current byte under a leading 1
  int bitpos;
  int set;
  int skip;  // first hashed input left out for this bit
  uint16_t* apm_slot;  // the point nearest to this bit's mixer output
  int pr_mix;          // the mixer's own prediction, which trains it
  int pr;
};

void general_init(general_model* m, uint8_t* window);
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
