// General method model; see model_general.h.
#include "cmp/model_general.h"

const int MIXER_SHIFT = 12;
const int MIXER_RATE_SHIFT = 16;
const int MIXER_ERR_SCALE = 4;
const int32_t WEIGHT_LIMIT = 32767;
const int BIAS_INPUT = 256;
const int MATCH_VERIFY = 32;     // bytes compared back when a repeat is found
const int MATCH_LONG = 16;
const int IN_ORDER0 = GEN_HASHED;
const int IN_MATCH = GEN_HASHED + 1;
const int IN_BIAS = GEN_HASHED + 2;
const int IN_MATCH_LEN = GEN_HASHED + 3;
const int MATCH_LEN_SCALE = 64;  // stretch units per byte of repeat
const int APM_RATE = 6;
const int APM_SPACING_BITS = 8;
const int APM_SPACING = 1 << APM_SPACING_BITS;  // stretch units between points
// Order 1 gets a region of its own so that the many higher-order
// contexts cannot crowd it out.
static const uint16_t REGION_BASE[GEN_HASHED] = {0, 2048, 2048, 2048, 2048};
static const uint16_t REGION_SIZE[GEN_HASHED] = {2048, 2048, 2048, 2048, 2048};
const int SKIP_FROM = 1;  // hashed inputs from order 2 on rest inside a repeat

static uint32_t mix32(uint32_t h) {
  h ^= h >> 16;
  h *= 0x85EBCA6Bu;
  h ^= h >> 13;
  return h;
}

static void set_contexts(general_model* m) {
  uint32_t h = m->history;
  m->ctx_hash[0] = mix32((h & 0xFF) | 0x100u);
  m->ctx_hash[1] = mix32((h & 0xFFFF) * 0x2F0B3A49u + 2);
  m->ctx_hash[2] = mix32((h & 0xFFFFFF) * 0x9E3779B1u + 3);
  m->ctx_hash[3] = mix32(h * 0x6F4F2A3Bu + 4);
  m->ctx_hash[4] = mix32(m->word * 0x5BD1E995u + 5);
}

static bool is_letter(uint32_t b) {
  uint32_t lower = (b & 0xFF) | 0x20;
  return lower >= 'a' && lower <= 'z';
}

// What came last, for choosing the mixer's weights: in text, how far to
// trust a repeat or a context differs after a letter, a blank between words,
// a blank after a sentence or list (where repeated phrases part) and
// anything else. last2: the last two bytes, newest lowest.
static int byte_class(uint32_t last2) {
  if (is_letter(last2)) return 0;
  if ((last2 & 0xFF) == ' ') return is_letter(last2 >> 8) ? 1 : 2;
  return 3;
}

static int match_bucket(uint16_t len) {
  return len < MATCH_BUCKETS - 4 ? len : (len < 32 ? MATCH_BUCKETS - 4 : (len < 64 ? MATCH_BUCKETS - 3 : (len < 256 ? MATCH_BUCKETS - 2 : MATCH_BUCKETS - 1)));
}

void general_init(general_model* m, uint8_t* window) {
  mix_init();
  for (int i = 0; i < GEN_HASH_SLOTS; i++) m->hashed[i] = COUNTER_INIT;
  for (int i = 0; i < 256; i++) m->order0[i] = COUNTER_INIT;
  for (int i = 0; i < MATCH_ENTRIES; i++) m->match_table[i] = 0;
  for (int i = 0; i < MATCH_BUCKETS; i++) m->match_hit[i] = COUNTER_INIT;
  for (int s = 0; s < GEN_WEIGHT_SETS; s++)
    for (int i = 0; i < GEN_INPUTS; i++) m->weight[s][i] = (1 << MIXER_SHIFT) / 4;
  for (int i = 0; i < APM_CONTEXTS; i++)
    for (int j = 0; j < APM_POINTS; j++)
      m->apm[i][j] = (uint16_t)(squash((j - APM_POINTS / 2) * APM_SPACING) * 16);
  for (int i = 0; i < APM2_CONTEXTS; i++)
    for (int j = 0; j < APM_POINTS; j++)
      m->apm2[i][j] = (uint16_t)(squash((j - APM_POINTS / 2) * APM_SPACING) * 16);
  m->window = window;
  m->pos = 0;
  m->history = 0;
  m->word = 0;
  m->match_ptr = 0;
  m->match_len = 0;
  m->expected = -1;
  m->partial = 1;
  m->bitpos = 0;
  m->pr = PROB_ONE / 2;
  set_contexts(m);
}

int general_predict(general_model* m) {
  for (int i = 0; i < GEN_HASHED; i++) {
    uint32_t h = (m->ctx_hash[i] + (uint32_t)m->partial) * 0x9E3779B1u;
    m->counter[i] = &m->hashed[REGION_BASE[i] + ((h >> 16) * REGION_SIZE[i] >> 16)];
  }
  m->counter[IN_ORDER0] = &m->order0[m->partial];
  // Inside a long repeat the match model carries the prediction; leaving
  // the higher-order slots alone there keeps the small table for the text
  // that does not repeat.
  m->skip = m->match_len > 0 && m->expected >= 0 ? SKIP_FROM : GEN_HASHED;
  for (int i = 0; i <= IN_ORDER0; i++)
    m->st[i] = (i >= m->skip && i < GEN_HASHED) ? 0 : (int16_t)stretch(counter_p(*m->counter[i]));

  int state = 0;
  m->st[IN_MATCH] = 0;
  m->st[IN_MATCH_LEN] = 0;
  int apm_ctx = 0;
  if (m->match_len > 0 && m->expected >= 0) {
    int want = ((m->expected | 0x100) >> (8 - m->bitpos)) == m->partial;
    if (want) {
      int bit = (m->expected >> (7 - m->bitpos)) & 1;
      int s = stretch(counter_p(m->match_hit[match_bucket(m->match_len)]));
      m->st[IN_MATCH] = (int16_t)(bit ? s : -s);
      // The length itself, unbounded by the counter's precision: a long
      // repeat must be able to outvote contexts that collide in the table.
      int l = m->match_len > STRETCH_LIMIT / MATCH_LEN_SCALE ? STRETCH_LIMIT : m->match_len * MATCH_LEN_SCALE;
      m->st[IN_MATCH_LEN] = (int16_t)(bit ? l : -l);
      apm_ctx = 1 + 2 * (match_bucket(m->match_len) >> 1) + bit;
      state = m->match_len < MATCH_LONG ? 1 : 2;
    } else {
      m->expected = -1;
    }
  }
  m->st[IN_BIAS] = BIAS_INPUT;
  m->set = (state * 8 + m->bitpos) * BYTE_CLASSES + byte_class(m->history & 0xFFFF);
  const int16_t* w = m->weight[m->set];
  int32_t dot = 0;
  for (int i = 0; i < GEN_INPUTS; i++) dot += (m->st[i] * w[i]) >> MIXER_SHIFT;
  if (dot > STRETCH_LIMIT) dot = STRETCH_LIMIT;
  if (dot < -STRETCH_LIMIT) dot = -STRETCH_LIMIT;
  m->pr_mix = clamp_prob(squash(dot));
  int at = dot + STRETCH_LIMIT + 1;  // 1..4095 over APM_POINTS - 1 intervals
  int lo = at >> APM_SPACING_BITS, frac = at & (APM_SPACING - 1);
  const uint16_t* a = m->apm[apm_ctx];
  int pa = (a[lo] * (APM_SPACING - frac) + a[lo + 1] * frac) >> (APM_SPACING_BITS + 4);
  m->apm_slot = &m->apm[apm_ctx][lo + (frac >> (APM_SPACING_BITS - 1))];
  int c2 = (int)(((((m->history & 0xFF) * 0x9E3779B1u) >> 16) * APM2_CONTEXTS) >> 16);
  const uint16_t* a2 = m->apm2[c2];
  int pa2 = (a2[lo] * (APM_SPACING - frac) + a2[lo + 1] * frac) >> (APM_SPACING_BITS + 4);
  m->apm2_slot = &m->apm2[c2][lo + (frac >> (APM_SPACING_BITS - 1))];
  m->pr = clamp_prob((m->pr_mix + pa + 2 * pa2) >> 2);
  return m->pr;
}

// The match table has two halves: one keyed by the last MATCH_MIN bytes, one
// by the last MATCH_LONG_MIN; each entry is the low 16 bits of the position
// that followed them when last seen.
static uint16_t* match_entry(general_model* m, int n, int half) {
  uint32_t h = 0;
  for (int i = 0; i < n; i++) h = (h + m->window[(m->pos - 1 - i) & WINDOW_MASK] + 1) * 0x2F0B3A49u;
  return &m->match_table[half * (MATCH_ENTRIES / 2) + ((h >> 16) * (MATCH_ENTRIES / 2) >> 16)];
}

// How far back the bytes before the candidate agree with the latest ones;
// 0 if the window no longer holds the stretch to compare.
static uint16_t verify(const general_model* m, uint16_t stored, uint32_t* ptr_out) {
  uint16_t dist = (uint16_t)((uint16_t)m->pos - stored);
  if (dist == 0 || dist > WINDOW_SIZE - MATCH_VERIFY - 1 || dist > m->pos - MATCH_MIN) return 0;
  uint32_t ptr = m->pos - dist;
  const uint8_t* w = m->window;
  uint16_t len = 0;
  while (len < MATCH_VERIFY && len < ptr && w[(ptr - 1 - len) & WINDOW_MASK] == w[(m->pos - 1 - len) & WINDOW_MASK])
    len++;
  *ptr_out = ptr;
  return len;
}

// Looks for a repeat of the latest bytes, the long key first, and records
// the current position under both keys.
static void find_match(general_model* m, bool search) {
  if (m->pos < MATCH_LONG_MIN) return;
  uint16_t* e_long = match_entry(m, MATCH_LONG_MIN, 1);
  uint16_t* e_short = match_entry(m, MATCH_MIN, 0);
  if (search) {
    uint32_t ptr;
    uint16_t len = verify(m, *e_long, &ptr);
    if (len < MATCH_LONG_MIN) len = verify(m, *e_short, &ptr);
    if (len >= MATCH_MIN) {
      m->match_len = len;
      m->match_ptr = ptr;
    }
  }
  *e_long = (uint16_t)m->pos;
  *e_short = (uint16_t)m->pos;
}

void general_update(general_model* m, int bit) {
  prob16_update(m->apm_slot, bit, APM_RATE);
  prob16_update(m->apm2_slot, bit, APM_RATE);
  int err = ((bit << PROB_BITS) - m->pr_mix) * MIXER_ERR_SCALE;
  int16_t* w = m->weight[m->set];
  for (int i = 0; i < GEN_INPUTS; i++) {
    int32_t v = w[i] + ((m->st[i] * err + (1 << (MIXER_RATE_SHIFT - 1))) >> MIXER_RATE_SHIFT);
    w[i] = (int16_t)(v > WEIGHT_LIMIT ? WEIGHT_LIMIT : (v < -WEIGHT_LIMIT ? -WEIGHT_LIMIT : v));
  }
  for (int i = 0; i <= IN_ORDER0; i++)
    if (i < m->skip || i >= GEN_HASHED) counter_update(m->counter[i], bit);
  if (m->st[IN_MATCH] != 0)
    counter_update(&m->match_hit[match_bucket(m->match_len)], bit == ((m->expected >> (7 - m->bitpos)) & 1));
  m->partial = m->partial << 1 | bit;
  m->bitpos++;
  if (m->bitpos < 8) return;

  int byte = m->partial & 0xFF;
  m->window[m->pos & WINDOW_MASK] = (uint8_t)byte;
  m->pos++;
  m->history = m->history << 8 | (uint32_t)byte;
  int lower = byte | 0x20;
  if (lower >= 'a' && lower <= 'z') m->word = (m->word + (uint32_t)lower) * 0x01000193u;
  else m->word = 0;
  if (m->match_len > 0 && m->expected == byte) {
    if (m->match_len < 0xFFFF) m->match_len++;
    m->match_ptr++;
  } else {
    m->match_len = 0;
  }
  find_match(m, m->match_len == 0);
  // A repeat that runs into bytes the ring has overwritten ends here.
  if (m->match_len > 0 && m->pos - m->match_ptr >= WINDOW_SIZE) m->match_len = 0;
  m->expected = m->match_len > 0 ? m->window[m->match_ptr & WINDOW_MASK] : -1;
  m->partial = 1;
  m->bitpos = 0;
  set_contexts(m);
}
