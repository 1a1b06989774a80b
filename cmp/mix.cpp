// squash/stretch and the adaptive counters.
#include "cmp/mix.h"

static const int16_t SQUASH_KNOTS[33] = {1,    2,    3,    6,    10,   16,   27,   45,   73,   120,  194,
                                         310,  488,  747,  1101, 1546, 2047, 2549, 2994, 3348, 3607, 3785,
                                         3901, 3975, 4022, 4050, 4068, 4079, 4085, 4089, 4092, 4093, 4094};

// stretch at every 16th probability, interpolated between: 514 bytes of the
// unpacker's data segment in place of 8 KB for the full table.
const int STRETCH_STEP_BITS = 4;
const int STRETCH_SIZE = (PROB_ONE >> STRETCH_STEP_BITS) + 1;
static int16_t stretch_table[STRETCH_SIZE];

static int stretch_exact(int p) {
  int lo = -STRETCH_LIMIT, hi = STRETCH_LIMIT;  // smallest d with squash(d) >= p
  while (lo < hi) {
    int mid = (lo + hi) >> 1;
    if (squash(mid) >= p)
      hi = mid;
    else
      lo = mid + 1;
  }
  return lo;
}

int squash(int d) {
  if (d > STRETCH_LIMIT)
    return PROB_ONE - 1;
  if (d < -STRETCH_LIMIT)
    return 1;
  int w = d & 127;
  int i = (d >> 7) + 16;
  return (SQUASH_KNOTS[i] * (128 - w) + SQUASH_KNOTS[i + 1] * w + 64) >> 7;
}

int stretch(int p12) {
  int i = p12 >> STRETCH_STEP_BITS, f = p12 & ((1 << STRETCH_STEP_BITS) - 1);
  return stretch_table[i] + (((stretch_table[i + 1] - stretch_table[i]) * f) >> STRETCH_STEP_BITS);
}

// Runs once per decode; a binary search per entry keeps it short.
void mix_init() {
  if (stretch_table[STRETCH_SIZE - 1] == STRETCH_LIMIT)
    return;
  for (int i = 0; i < STRETCH_SIZE; i++)
    stretch_table[i] = (int16_t)stretch_exact(i << STRETCH_STEP_BITS);
  stretch_table[0] = -STRETCH_LIMIT;
  stretch_table[STRETCH_SIZE - 1] = STRETCH_LIMIT;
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
  if (n < COUNTER_LIMIT)
    n++;
  *c = (uint16_t)(p << 4 | n);
}
