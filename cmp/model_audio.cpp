// Audio method model; see model_audio.h.
#include "cmp/model_audio.h"

// Predicts each sample as a slightly decayed copy of the last one plus the outputs of a chain of
// adaptive filters. audio_begin_sample leaves the stage predictions in pred and audio_end_sample
// trains the filters on them, so the two must alternate, one pair a sample. A running residual
// size picks the context.
const int LMS_SHIFT = 16;  // weights in units of 1/65536
const int LMS_TAPS[LMS_STAGES] = {LMS_ORDER, 4};
const int32_t LMS_WEIGHT_LIMIT = 1 << 20;
const int32_t PRED_LIMIT = 1 << 17;
const int FIRST_ORDER_SHIFT = 5;  // x - last*31/32 whitens most sound

void audio_init(audio_model* m, int bits, int step0, int step1) {
  for (int s = 0; s < LMS_STAGES; s++) {
    for (int i = 0; i < LMS_ORDER; i++) m->history[s][i] = 0, m->weight[s][i] = 0;
    m->pred[s] = 0;
  }
  m->step[0] = step0;
  m->step[1] = step1;
  m->last = 0;
  // Holds 16 times the average residual size, so the average starts at 8.
  m->mean = 16 * 8;
  m->lo = bits == 8 ? -128 : -32768;
  m->hi = bits == 8 ? 127 : 32767;
  for (int i = 0; i < 256; i++) m->header_tree[i] = COUNTER_INIT;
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

static int32_t stage_predict(const int32_t* w, const int32_t* h, int taps) {
  // 64-bit products: 16-bit sound times fine-grained weights needs them;
  // multiplication and shifts only, which the 386 does without libgcc.
  int64_t acc = 0;
  for (int i = 0; i < taps; i++) acc += (int64_t)w[i] * h[i];
  int64_t p = acc >> LMS_SHIFT;
  if (p > PRED_LIMIT) p = PRED_LIMIT;
  if (p < -PRED_LIMIT) p = -PRED_LIMIT;
  return (int32_t)p;
}

// Only the signs of err and of each past value steer a weight, by a fixed step. The weights move
// before the history shifts, because err came from the old history.
static void stage_update(int32_t* w, int32_t* h, int taps, int32_t step, int32_t err, int32_t input) {
  if (err != 0) {
    for (int i = 0; i < taps; i++) {
      if (h[i] == 0) continue;
      int32_t v = w[i] + (((err > 0) == (h[i] > 0)) ? step : -step);
      w[i] = v > LMS_WEIGHT_LIMIT ? LMS_WEIGHT_LIMIT : (v < -LMS_WEIGHT_LIMIT ? -LMS_WEIGHT_LIMIT : v);
    }
  }
  for (int i = taps - 1; i > 0; i--) h[i] = h[i - 1];
  h[0] = input;
}

int32_t audio_begin_sample(audio_model* m) {
  int32_t base = fixed_part(m);
  for (int s = 0; s < LMS_STAGES; s++) {
    m->pred[s] = stage_predict(m->weight[s], m->history[s], LMS_TAPS[s]);
    base += m->pred[s];
  }
  return base;
}

// Floor of log2 of mean, capped at the last context: the initial 128 gives 7 if the cap allows.
int audio_context(const audio_model* m) {
  int k = 0;
  while (k < AUDIO_CONTEXTS - 1 && (m->mean >> k) > 1) k++;
  return k;
}

bool audio_end_sample(audio_model* m, int32_t sample, int32_t residual) {
  // Checked before any state changes, so a refused sample leaves the model as it was.
  if (sample < m->lo || sample > m->hi) return false;
  // Stage s sees what the stages before it left unpredicted.
  int32_t input = sample - fixed_part(m);
  for (int s = 0; s < LMS_STAGES; s++) {
    int32_t err = input - m->pred[s];
    stage_update(m->weight[s], m->history[s], LMS_TAPS[s], m->step[s], err, input);
    input = err;
  }
  // Set only now: fixed_part above must see the previous sample, as it did in audio_begin_sample.
  m->last = sample;
  int32_t mag = residual < 0 ? -residual : residual;
  m->mean += mag - (m->mean >> 4);
  return true;
}
