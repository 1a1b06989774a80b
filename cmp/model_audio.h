// The audio method's stream layout, shared by the decoder (EXPLODE.EXE) and
// the host encoder: field widths and limits, the fixed predictors, and the
// block header, coded by one template for both sides so that they cannot
// drift apart. The samples go in blocks; each block names its stereo
// pairing and, per coded channel, a predictor and a partition size; each
// partition of a channel has its own Rice parameter, or raw residuals of a
// given width (width 0: all residuals zero, which is how silence costs
// almost nothing).
#pragma once
#include <stdint.h>

constexpr int AUDIO_MAX_CHANNELS = 2;
constexpr int AUDIO_MIN_BLOCK_LOG = 6;   // frames per block: 64 ..
constexpr int AUDIO_MAX_BLOCK_LOG = 13;  // .. 8192
constexpr int AUDIO_MIN_PART_LOG = 4;    // frames per partition: 16 ..
constexpr int AUDIO_MAX_PART_LOG = 9;    // .. 512, what the decoder's sample buffers hold
constexpr int AUDIO_MAX_FIXED = 4;       // fixed polynomial predictors of order 0..4
constexpr int AUDIO_MAX_LPC = 12;        // quantised linear predictors of order 1..12
constexpr int AUDIO_HISTORY = 12;        // past values a predictor reaches
constexpr int AUDIO_MIN_COEF_BITS = 2;
constexpr int AUDIO_MAX_COEF_BITS = 15;
constexpr int AUDIO_MAX_RICE = 20;  // Rice parameters 0..20
constexpr int AUDIO_ESCAPE = 31;    // the parameter field's value for raw residuals
constexpr int AUDIO_MAX_RAW = 24;   // raw residuals of 0..24 bits

constexpr int AUDIO_BLOCK_LOG_BITS = 4;
constexpr int AUDIO_MODE_BITS = 2;
constexpr int AUDIO_PART_LOG_BITS = 4;
constexpr int AUDIO_FIXED_ORDER_BITS = 3;
constexpr int AUDIO_LPC_ORDER_BITS = 4;  // order - 1
constexpr int AUDIO_COEF_BITS_BITS = 4;  // coefficient width - 1
constexpr int AUDIO_SHIFT_BITS = 4;
constexpr int AUDIO_PARAM_BITS = 5;
constexpr int AUDIO_RAW_BITS = 5;

// The parameter bytes before the bit stream: prefix length (u32), frames
// (u32), format (AUDIO_STEREO | AUDIO_WIDE).
constexpr uint16_t AUDIO_PARAMS_SIZE = 9;
constexpr uint8_t AUDIO_STEREO = 1;
constexpr uint8_t AUDIO_WIDE = 2;  // 16-bit signed samples, else 8-bit unsigned

// How a stereo block's two coded channels a, b make left and right.
enum audio_stereo : uint8_t {
  AUDIO_LEFT_RIGHT = 0,  // a = L, b = R
  AUDIO_LEFT_SIDE = 1,   // a = L, b = L - R
  AUDIO_RIGHT_SIDE = 2,  // a = R, b = L - R
  AUDIO_MID_SIDE = 3,    // a = (L + R) >> 1, b = L - R
  AUDIO_STEREO_MODES = 4
};

struct audio_predictor {
  uint8_t part_log;
  uint8_t lpc;  // 0: fixed polynomial of `order`, 1: quantised coefficients
  uint8_t order;
  uint8_t coef_bits;
  uint8_t shift;                // fixed: 0
  int32_t round;                // half of 1 << shift, added before the shift
  int32_t coef[AUDIO_MAX_LPC];  // coef[0] weighs the newest past value
};

struct audio_block {
  uint8_t block_log;
  uint8_t mode;
  audio_predictor pred[AUDIO_MAX_CHANNELS];
};

// The fixed predictors of order 3 and 4 as coefficients; orders 0..2 have
// loops of their own.
constexpr int8_t AUDIO_FIXED_COEF[2][4] = {{3, -3, 1, 0}, {4, -6, 4, -1}};

inline int32_t audio_sign_extend(uint32_t v, int width) {
  return static_cast<int32_t>(v << (32 - width)) >> (32 - width);
}

// Codes one block header through coder.bits(n, v): the encoder writes v's n
// low bits and returns v, the decoder reads n bits and returns them. false:
// a field past its limit, which only a damaged stream holds.
template <class C>
__attribute__((noinline)) bool audio_code_block(C& coder, audio_block* b, int channels) {
  b->block_log = static_cast<uint8_t>(coder.bits(AUDIO_BLOCK_LOG_BITS, b->block_log));
  if (b->block_log < AUDIO_MIN_BLOCK_LOG || b->block_log > AUDIO_MAX_BLOCK_LOG)
    return false;
  b->mode = channels == 2 ? static_cast<uint8_t>(coder.bits(AUDIO_MODE_BITS, b->mode)) : 0;
  int most_part = b->block_log < AUDIO_MAX_PART_LOG ? b->block_log : AUDIO_MAX_PART_LOG;
  for (int c = 0; c < channels; c++) {
    audio_predictor* p = &b->pred[c];
    p->part_log = static_cast<uint8_t>(coder.bits(AUDIO_PART_LOG_BITS, p->part_log));
    if (p->part_log < AUDIO_MIN_PART_LOG || p->part_log > most_part)
      return false;
    p->lpc = static_cast<uint8_t>(coder.bits(1, p->lpc));
    if (!p->lpc) {
      p->order = static_cast<uint8_t>(coder.bits(AUDIO_FIXED_ORDER_BITS, p->order));
      if (p->order > AUDIO_MAX_FIXED)
        return false;
      p->shift = 0;
      p->round = 0;
      if (p->order >= 3)
        for (int i = 0; i < p->order; i++)
          p->coef[i] = AUDIO_FIXED_COEF[p->order - 3][i];
      continue;
    }
    p->order = static_cast<uint8_t>(coder.bits(AUDIO_LPC_ORDER_BITS, p->order - 1u) + 1);
    if (p->order > AUDIO_MAX_LPC)
      return false;
    p->coef_bits = static_cast<uint8_t>(coder.bits(AUDIO_COEF_BITS_BITS, p->coef_bits - 1u) + 1);
    if (p->coef_bits < AUDIO_MIN_COEF_BITS || p->coef_bits > AUDIO_MAX_COEF_BITS)
      return false;
    p->shift = static_cast<uint8_t>(coder.bits(AUDIO_SHIFT_BITS, p->shift));
    p->round = static_cast<int32_t>((1ul << p->shift) >> 1);
    uint32_t mask = (1u << p->coef_bits) - 1;
    for (int i = 0; i < p->order; i++)
      p->coef[i] = audio_sign_extend(coder.bits(p->coef_bits, static_cast<uint32_t>(p->coef[i]) & mask), p->coef_bits);
  }
  return true;
}

// The decoder's state: per coded channel the predictor's past values and
// one partition's worth of samples behind them; the bit reader.
constexpr int AUDIO_CHUNK = 1 << AUDIO_MAX_PART_LOG;
struct audio_state {
  int32_t x[AUDIO_MAX_CHANNELS][AUDIO_HISTORY + AUDIO_CHUNK];
  uint16_t out[AUDIO_CHUNK * AUDIO_MAX_CHANNELS];  // one partition's frames as bytes (a 16-bit sample a store)
  audio_block block;
  uint32_t bits;  // unread bits, most significant first; the rest 0
  int16_t count;  // how many
};
