// squash/stretch and the adaptive counters.
#include "cmp/mix.h"

static const int16_t SQUASH_KNOTS[33] = {
    1,    2,    3,    6,    10,   16,   27,   45,   73,   120,  194,
    310,  488,  747,  1101, 1546, 2047, 2549, 2994, 3348, 3607, 3785,
    3901, 3975, 4022, 4050, 4068, 4079, 4085, 4089, 4092, 4093, 4094};

// stretch over p12 >> 2: a quarter of the resolution costs little and saves
// 6 KB of the unpacker's data segment.
const int STRETCH_SIZE = 1024;
static int16_t stretch_table[STRETCH_SIZE];

int squash(int d) {
  if (d > STRETCH_LIMIT) return PROB_ONE - 1;
  if (d < -STRETCH_LIMIT) return 1;
  int w = d & 127;
  int i = (d >> 7) + 16;
  return (SQUASH_KNOTS[i] * (128 - w) + SQUASH_KNOTS[i + 1] * w + 64) >> 7;
}

int stretch(int p12) { return stretch_table[p12 >> 2]; }

void mix_init() {
  int next = 0;
  for (int d = -STRETCH_LIMIT; d <= STRETCH_LIMIT; d++) {
    int v = squash(d) >> 2;
    for (int j = next; j <= v; j++) stretch_table[j] = (int16_t)d;
    if (v + 1 > next) next = v + 1;
  }
  for (int j = next; j < STRETCH_SIZE; j++) stretch_table[j] = STRETCH_LIMIT;
}

// 65536 / (n + 1.5): the step after n updates; the last entries keep some
// speed so that the counter follows text whose statistics drift.
static const uint16_t COUNTER_STEP[16] = {43690, 26214, 18724, 14563, 11915, 10082, 8738, 7710,
                                           6898,  6241,  5698,  5242,  4854,  4519,  4228, 3971};
const int COUNTER_LIMIT = 15;

void counter_update(uint16_t* c, int bit) {
  int p = *c >> 4;
  int n = *c & 15;
  int target = bit ? PROB_ONE - 1 : 0;
  p += ((target - p) * (int32_t)COUNTER_STEP[n]) >> 16;
  if (n < COUNTER_LIMIT) n++;
  *c = (uint16_t)(p << 4 | n);
}
