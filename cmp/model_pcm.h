// The PCM method's model, shared by the decoder (EXPLODE.EXE) and the host
// encoder. The samples go in blocks; per block and channel the encoder
// chooses a linear predictor (order, shift, quantised coefficients) and, for
// stereo, how the two channels are combined. The residual of each sample is
// coded as an adaptive Rice-like code: a parameter k from the running mean
// of past residuals, the part above k bits in unary with adaptive
// probabilities, the top bit below it adaptive, the other k-1 bits direct.
// A few binary decisions per sample keep the 386 decoder fast.
#pragma once
#include <stdint.h>
#include "cmp/probability.h"

// The decoder's hot path is inlined whatever the optimisation level.
#define PCM_INLINE inline __attribute__((always_inline))

const int PCM_MAX_ORDER = 32;
const int PCM_HISTORY = 512 + PCM_MAX_ORDER;  // past values per channel
const int PCM_MAX_CHANNELS = 2;
const int PCM_MEAN_SHIFT = 4;                    // the running mean of residuals, times 16
const int PCM_MAX_TOP = 21;                      // top bit of the mean: 16-bit stereo's side reaches 21
const int PCM_BIAS_BITS = 2;                     // k = top - 4 + bias stays within PCM_MAX_DIRECT
const int PCM_CONTEXTS = (PCM_MAX_TOP + 1) * 4;  // by the mean's top bit and the next two
const int PCM_UNARY = 12;                        // adaptive unary decisions before the escape
const int PCM_ESCAPE_BITS = 5;                   // width of the escape's length field
const int PCM_MAX_DIRECT = 20;                   // widest field of direct bits
const int PCM_RATE = 5;
const int PCM_ORDER_BITS = 6;
const int PCM_PRECISION_BITS = 4;  // coefficient width - 1 (2..16 bits)
const int PCM_SHIFT_BITS = 5;
const int PCM_MIN_BLOCK_LOG = 8;
const int PCM_MAX_BLOCK_LOG = 15;

// How a stereo frame's two coded channels a, b make left and right.
enum pcm_stereo : uint8_t {
  PCM_LEFT_RIGHT = 0,  // a = L, b = R
  PCM_LEFT_SIDE = 1,   // a = L, b = L - R
  PCM_RIGHT_SIDE = 2,  // a = R, b = L - R
  PCM_MID_SIDE = 3,    // a = (L + R) >> 1, b = L - R
  PCM_STEREO_MODES = 4
};

struct pcm_channel {
  int32_t coef[PCM_MAX_ORDER];
  int32_t hist[PCM_HISTORY];  // hist[pos - 1] is the newest value
  uint16_t pos;
  uint8_t order;
  uint8_t shift;
  int32_t round;  // half of 1 << shift
  uint8_t bias;   // 0..3: more direct bits, fewer decisions
  uint32_t mean;
};

struct pcm_model {
  pcm_channel ch[PCM_MAX_CHANNELS];
  uint16_t unary[PCM_CONTEXTS][PCM_UNARY];
  uint16_t keep;       // the block keeps the channel's predictor
  uint16_t tree[256];  // the bytes around the samples, order 0
  int32_t lo, hi;      // the sample range
  uint8_t channels;
  uint8_t mode;
};

void pcm_init(pcm_model* m, int bits, int channels);
// Switches the stereo mode, recomputing the channels' past values so that
// prediction continues across the change.
void pcm_set_mode(pcm_model* m, uint8_t mode);
// Left and right from the coded values a, b, and back.
void pcm_join(uint8_t mode, int32_t left, int32_t right, int32_t* a, int32_t* b);

PCM_INLINE void pcm_split(uint8_t mode, int32_t a, int32_t b, int32_t* left, int32_t* right) {
  // Unsigned sums: a damaged stream may hold any values, and wrap-around is defined.
  uint32_t ua = (uint32_t)a, ub = (uint32_t)b;
  if (mode == PCM_LEFT_RIGHT) {
    *left = a, *right = b;
  } else if (mode == PCM_LEFT_SIDE) {
    *left = a, *right = (int32_t)(ua - ub);
  } else if (mode == PCM_RIGHT_SIDE) {
    *left = (int32_t)(ua + ub), *right = a;
  } else {
    // L + R and L - R have the same parity, which a's halving dropped.
    int32_t l = (int32_t)((ua << 1) + (ub & 1) + ub) >> 1;
    *left = l;
    *right = (int32_t)((uint32_t)l - ub);
  }
}

// The predicted next value of a channel. Unsigned arithmetic: wrap-around
// is defined, and the encoder computes the same. It is not clamped: the
// encoder uses no predictor whose residuals the coder cannot express.
#define PCM_TAP(n)                               \
  case n:                                        \
    acc += (uint32_t)c[n - 1] * (uint32_t)h[-n]; \
    [[fallthrough]];
PCM_INLINE int32_t pcm_predict(const pcm_channel* ch) {
  const int32_t* h = ch->hist + ch->pos;
  const int32_t* c = ch->coef;
  // Starting from the rounding term also lets the compiler enter the taps
  // without a jump between each.
  uint32_t acc = (uint32_t)ch->round;
  // clang-format off
  switch (ch->order) {  // falls through: one multiply-add per tap
    PCM_TAP(32) PCM_TAP(31) PCM_TAP(30) PCM_TAP(29) PCM_TAP(28) PCM_TAP(27) PCM_TAP(26) PCM_TAP(25)
    PCM_TAP(24) PCM_TAP(23) PCM_TAP(22) PCM_TAP(21) PCM_TAP(20) PCM_TAP(19) PCM_TAP(18) PCM_TAP(17)
    PCM_TAP(16) PCM_TAP(15) PCM_TAP(14) PCM_TAP(13) PCM_TAP(12) PCM_TAP(11) PCM_TAP(10) PCM_TAP(9)
    PCM_TAP(8) PCM_TAP(7) PCM_TAP(6) PCM_TAP(5) PCM_TAP(4) PCM_TAP(3) PCM_TAP(2) PCM_TAP(1)
    default: break;
  }
  // clang-format on
  return (int32_t)acc >> ch->shift;
}
#undef PCM_TAP

PCM_INLINE void pcm_push(pcm_channel* ch, int32_t v) {
  ch->hist[ch->pos++] = v;
  if (ch->pos == PCM_HISTORY) {
    for (int i = 0; i < PCM_MAX_ORDER; i++)
      ch->hist[i] = ch->hist[PCM_HISTORY - PCM_MAX_ORDER + i];
    ch->pos = PCM_MAX_ORDER;
  }
}

// Probabilities of a one in 12 bits, updated by 1/32 of the distance: they
// stay within 31..4065, so they need no clamp before use.
const uint16_t PCM_PROB_INIT = PROB_ONE / 2;

template <class C>
PCM_INLINE int pcm_bit(C& coder, uint16_t* p, int bit) {
  int b = coder.bit(*p, bit);
  if (b)
    *p = (uint16_t)(*p + ((PROB_ONE - *p) >> PCM_RATE));
  else
    *p = (uint16_t)(*p - (*p >> PCM_RATE));
  return b;
}

// Top bit of v (v > 0).
inline int pcm_log2(uint32_t v) { return 31 - __builtin_clz(v); }

// Codes one residual (the encoder passes it, the decoder gets it back).
template <class C>
PCM_INLINE int32_t pcm_code_residual(pcm_model* m, pcm_channel* ch, C& coder, int32_t residual) {
  uint32_t u = residual < 0 ? ((uint32_t)-residual << 1) - 1 : (uint32_t)residual << 1;
  // | 16: a damaged stream's mean may reach 0; the limit keeps k within
  // what bits() takes.
  // With the bias, k grows by as much and the contexts are those of a mean
  // as much smaller: what they model is the mean's size against 2^k.
  int t = pcm_log2(ch->mean | 16);
  if (t > PCM_MAX_TOP)
    t = PCM_MAX_TOP;
  int ctx = (t - ch->bias) * 4 + ((ch->mean >> (t - 2)) & 3);
  int k = t - PCM_MEAN_SHIFT + ch->bias;
  uint32_t q = u >> k;
  uint16_t* p = m->unary[ctx];
  uint32_t n = 0;
  while (n < (uint32_t)PCM_UNARY && pcm_bit(coder, &p[n], q > n))
    n++;
  if (n == (uint32_t)PCM_UNARY) {
    // Escape: the rest of q as a length and that many direct bits.
    uint32_t rest = q - PCM_UNARY;
    int len = 0;
    while (len < PCM_MAX_DIRECT && (rest >> len) != 0)
      len++;  // the decoder passes no value
    len = (int)coder.bits(PCM_ESCAPE_BITS, (uint32_t)len);
    if (len > PCM_MAX_DIRECT)
      len = PCM_MAX_DIRECT;  // only a damaged stream says more
    n += coder.bits(len, rest);
  }
  uint32_t v = n;
  if (k > 0)
    v = v << k | coder.bits(k, u & ((1u << k) - 1));
  ch->mean += v - (ch->mean >> PCM_MEAN_SHIFT);
  return (v & 1) ? -(int32_t)(v >> 1) - 1 : (int32_t)(v >> 1);
}

// One block's predictor for each channel (and its stereo mode): the encoder
// passes what it chose, the decoder a null pointer. False: the stream is
// damaged.
struct pcm_block {
  uint8_t mode;
  uint8_t keep[PCM_MAX_CHANNELS];
  uint8_t bias[PCM_MAX_CHANNELS];
  uint8_t order[PCM_MAX_CHANNELS];
  uint8_t precision[PCM_MAX_CHANNELS];  // coefficient bits
  uint8_t shift[PCM_MAX_CHANNELS];
  int32_t coef[PCM_MAX_CHANNELS][PCM_MAX_ORDER];
};

// Direct bits of a damaged stream may exceed their width: fields are masked
// or checked before use.
template <class C>
bool pcm_code_block(pcm_model* m, C& coder, const pcm_block* b) {
  if (m->channels == 2) {
    uint8_t mode = (uint8_t)(coder.bits(2, b ? b->mode : 0) & 3);
    if (mode != m->mode)
      pcm_set_mode(m, mode);
  }
  for (int c = 0; c < m->channels; c++) {
    pcm_channel* ch = &m->ch[c];
    if (pcm_bit(coder, &m->keep, b ? b->keep[c] : 0))
      continue;
    ch->bias = (uint8_t)(coder.bits(PCM_BIAS_BITS, b ? b->bias[c] : 0) & 3);
    uint32_t order = coder.bits(PCM_ORDER_BITS, b ? b->order[c] : 0);
    if (order > (uint32_t)PCM_MAX_ORDER)
      return false;
    ch->order = (uint8_t)order;
    if (order == 0)
      continue;
    uint32_t precision = coder.bits(PCM_PRECISION_BITS, b ? b->precision[c] - 1u : 0) + 1;
    if (precision < 2 || precision > 16)
      return false;
    ch->shift = (uint8_t)(coder.bits(PCM_SHIFT_BITS, b ? b->shift[c] : 0) & 31);
    ch->round = (int32_t)((1ul << ch->shift) >> 1);
    uint32_t sign = 1u << (precision - 1);
    for (uint32_t i = 0; i < order; i++) {
      uint32_t v = coder.bits((int)precision, b ? (uint32_t)b->coef[c][i] & ((sign << 1) - 1) : 0);
      ch->coef[i] = (int32_t)(v ^ sign) - (int32_t)sign;
    }
  }
  return true;
}

// A byte of the RIFF header or of what follows the samples.
template <class C>
int pcm_code_byte(pcm_model* m, C& coder, int byte) {
  int node = 1;
  for (int i = 7; i >= 0; i--)
    node = node << 1 | pcm_bit(coder, &m->tree[node], (byte >> i) & 1);
  return node & 0xFF;
}

// The parameter block in front of the range-coded stream: prefix length
// (u32), frames (u32), bits per sample (8 or 16), channels (1 or 2), log2
// of the frames per block.
const uint16_t PCM_PARAMS_SIZE = 11;
