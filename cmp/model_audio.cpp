// Audio method model; see model_audio.h.
#include "cmp/model_audio.h"

const int LMS_SHIFT = 12;       // weights in units of 1/4096
const int32_t LMS_STEP = 8;
const int32_t LMS_WEIGHT_LIMIT = 1 << 16;
const int32_t PRED_LIMIT = 1 << 17;
const int FIRST_ORDER_SHIFT = 5;  // x - last*31/32 whitens most sound

void audio_init(audio_model* m, int bits) {
  for (int i = 0; i < LMS_ORDER; i++) m->history[i] = 0, m->weight[i] = 0;
  m->last = 0;
  m->mean = 16 * 8;
  m->pred = 0;
  m->lo = bits == 8 ? -128 : -32768;
  m->hi = bits == 8 ? 127 : 32767;
  for (int k = 0; k < AUDIO_CONTEXTS; k++) {
    m->zero[k] = PROB16_INIT;
    m->sign[k] = PROB16_INIT;
    for (int n = 0; n < AUDIO_MAX_BITS; n++) {
      m->length[k][n] = PROB16_INIT;
      m->mant1[k][n] = PROB16_INIT;
      m->mant2[k][n][0] = m->mant2[k][n][1] = PROB16_INIT;
    }
  }
}

static int32_t fixed_part(const audio_model* m) {
  return m->last - (m->last >> FIRST_ORDER_SHIFT);
}

int32_t audio_begin_sample(audio_model* m) {
  // Unsigned arithmetic: the sum wraps instead of overflowing when a corrupt
  // stream has driven the weights far from anything a real sound gives.
  uint32_t acc = 0;
  for (int i = 0; i < LMS_ORDER; i++) acc += (uint32_t)m->weight[i] * (uint32_t)m->history[i];
  int32_t p = (int32_t)acc >> LMS_SHIFT;
  if (p > PRED_LIMIT) p = PRED_LIMIT;
  if (p < -PRED_LIMIT) p = -PRED_LIMIT;
  m->pred = p;
  return fixed_part(m) + p;
}

int audio_context(const audio_model* m) {
  int k = 0;
  while (k < AUDIO_CONTEXTS - 1 && (m->mean >> k) > 1) k++;
  return k;
}

bool audio_end_sample(audio_model* m, int32_t sample, int32_t residual) {
  if (sample < m->lo || sample > m->hi) return false;
  int32_t filtered = sample - fixed_part(m);
  if (residual != 0) {
    for (int i = 0; i < LMS_ORDER; i++) {
      int32_t h = m->history[i];
      if (h == 0) continue;
      int32_t w = m->weight[i] + (((residual > 0) == (h > 0)) ? LMS_STEP : -LMS_STEP);
      m->weight[i] = w > LMS_WEIGHT_LIMIT ? LMS_WEIGHT_LIMIT : (w < -LMS_WEIGHT_LIMIT ? -LMS_WEIGHT_LIMIT : w);
    }
  }
  for (int i = LMS_ORDER - 1; i > 0; i--) m->history[i] = m->history[i - 1];
  m->history[0] = filtered;
  m->last = sample;
  int32_t mag = residual < 0 ? -residual : residual;
  m->mean += mag - (m->mean >> 4);
  return true;
}
