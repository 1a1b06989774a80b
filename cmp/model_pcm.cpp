// PCM method model; see model_pcm.h.
#include "cmp/model_pcm.h"

const uint32_t PCM_MEAN_START = 16 << PCM_MEAN_SHIFT;

void pcm_init(pcm_model* m, int bits, int channels) {
  m->lo = bits == 8 ? -128 : -32768;
  m->hi = bits == 8 ? 127 : 32767;
  m->channels = (uint8_t)channels;
  m->mode = PCM_LEFT_RIGHT;
  for (int c = 0; c < PCM_MAX_CHANNELS; c++) {
    pcm_channel* ch = &m->ch[c];
    for (int i = 0; i < PCM_MAX_ORDER; i++)
      ch->coef[i] = 0;
    for (int i = 0; i < PCM_HISTORY; i++)
      ch->hist[i] = 0;
    ch->pos = PCM_MAX_ORDER;
    ch->order = 0;
    ch->shift = 0;
    ch->round = 0;
    ch->bias = 0;
    ch->mean = PCM_MEAN_START;
  }
  for (int i = 0; i < PCM_CONTEXTS; i++) {
    for (int j = 0; j < PCM_UNARY; j++)
      m->unary[i][j] = PCM_PROB_INIT;
  }
  m->keep = PCM_PROB_INIT;
  for (int i = 0; i < 256; i++)
    m->tree[i] = PCM_PROB_INIT;
}

void pcm_join(uint8_t mode, int32_t left, int32_t right, int32_t* a, int32_t* b) {
  switch (mode) {
    case PCM_LEFT_RIGHT:
      *a = left, *b = right;
      return;
    case PCM_LEFT_SIDE:
      *a = left, *b = left - right;
      return;
    case PCM_RIGHT_SIDE:
      *a = right, *b = left - right;
      return;
    default:
      *a = (left + right) >> 1, *b = left - right;
  }
}

void pcm_set_mode(pcm_model* m, uint8_t mode) {
  pcm_channel* a = &m->ch[0];
  pcm_channel* b = &m->ch[1];
  for (int i = 1; i <= PCM_MAX_ORDER; i++) {
    int32_t l, r;
    pcm_split(m->mode, a->hist[a->pos - i], b->hist[b->pos - i], &l, &r);
    // Past values of a damaged stream may lie outside the range.
    l = l < m->lo ? m->lo : (l > m->hi ? m->hi : l);
    r = r < m->lo ? m->lo : (r > m->hi ? m->hi : r);
    pcm_join(mode, l, r, &a->hist[a->pos - i], &b->hist[b->pos - i]);
  }
  m->mode = mode;
}
