// The audio method's model: each PCM sample is predicted by a fixed
// first-order filter followed by a sign-sign LMS filter, and the residual is
// coded bit by bit (zero flag, Elias-gamma length, mantissa, sign) with
// adaptive probabilities chosen by the recent residual size. Shared by the
// decoder and the host encoder.
#pragma once
#include <stdint.h>
#include "cmp/mix.h"

const int LMS_STAGES = 2;
const int LMS_ORDER = 16;  // taps of each stage (the second uses fewer)
const int AUDIO_CONTEXTS = 24;  // buckets of the running mean |residual|
const int AUDIO_MAX_BITS = 20;  // longest residual length code

struct audio_model {
  int32_t history[LMS_STAGES][LMS_ORDER];  // each stage's input, newest first
  int32_t weight[LMS_STAGES][LMS_ORDER];
  int32_t pred[LMS_STAGES];    // each stage's prediction for the coming sample
  int32_t step[LMS_STAGES];    // sign-sign step of each stage's weights
  int32_t last;                // previous sample
  int32_t mean;                // running mean of |residual|, times 16
  int32_t lo, hi;              // the sample range
  uint16_t header_tree[256];    // order-0 coder for the bytes around the samples
  uint16_t zero[AUDIO_CONTEXTS];
  uint16_t sign[AUDIO_CONTEXTS];
  uint16_t length[AUDIO_CONTEXTS][AUDIO_MAX_BITS];
  uint16_t mant1[AUDIO_CONTEXTS][AUDIO_MAX_BITS];
  uint16_t mant2[AUDIO_CONTEXTS][AUDIO_MAX_BITS][2];
};

// bits: 8 (unsigned bytes, coded as signed -128..127) or 16.
// step0/step1: the stages' adaptation steps, chosen by the encoder per file.
void audio_init(audio_model* m, int bits, int step0, int step1);
const int AUDIO_MAX_STEP = 4096;
// Returns the filtered value that the residual is added to.
int32_t audio_begin_sample(audio_model* m);
// Puts the coded sample into the filters; false if it lies outside the range
// (only a corrupt stream makes the decoder produce one).
bool audio_end_sample(audio_model* m, int32_t sample, int32_t residual);
int audio_context(const audio_model* m);

const int AUDIO_RATE = 5;

template <class C>
int bit_ctx16(C& coder, uint16_t* p, int bit) {
  int b = coder.bit(prob16_p(*p), bit);
  prob16_update(p, b, AUDIO_RATE - 1);
  return b;
}

// Codes one residual (the encoder passes it, the decoder gets it back).
template <class C>
int32_t audio_code_residual(audio_model* m, C& coder, int32_t residual) {
  int k = audio_context(m);
  if (bit_ctx16(coder, &m->zero[k], residual == 0)) return 0;
  uint32_t mag = (uint32_t)(residual < 0 ? -residual : residual);
  int nbits = 0;
  while ((mag >> nbits) > 1) nbits++;
  int n = 0;
  while (n < AUDIO_MAX_BITS - 1 && bit_ctx16(coder, &m->length[k][n], n < nbits)) n++;
  uint32_t v = 1;
  if (n > 0) {
    int b1 = bit_ctx16(coder, &m->mant1[k][n], (int)(mag >> (n - 1)) & 1);
    v = v << 1 | (uint32_t)b1;
    if (n > 1) v = v << 1 | (uint32_t)bit_ctx16(coder, &m->mant2[k][n][b1], (int)(mag >> (n - 2)) & 1);
    for (int i = n - 3; i >= 0; i--) v = v << 1 | (uint32_t)coder.bit(PROB_ONE / 2, (int)(mag >> i) & 1);
  }
  int neg = bit_ctx16(coder, &m->sign[k], residual < 0);
  return neg ? -(int32_t)v : (int32_t)v;
}
