// The .CMP decoder; format in docs/cmp-format.md. All state is in one static
// block: the DOS unpacker has one 64 KB segment and no heap.
#include "cmp/decode.h"

#include "cmp/crc32.h"
#include "cmp/model_audio.h"
#include "cmp/model_general.h"

const uint16_t IN_BUFFER_SIZE = 128;  // one DOS read per 128 bytes is cheap next to decoding them
// Output goes out in chunks of the ring that the general model also reads
// its repeats from, so the window costs no second buffer.
const uint16_t OUT_CHUNK = 1024;
const uint32_t RANGE_TOP = 1u << 24;

struct decoder_state {
  const cmp_source* src;
  const cmp_sink* sink;
  uint8_t in[IN_BUFFER_SIZE];
  uint16_t in_pos, in_len;
  bool at_end;        // the source said end of input
  cmp_result failure; // first input failure, CMP_OK while there is none
  uint8_t ring[WINDOW_SIZE];
  uint32_t out_pos;   // bytes produced
  uint32_t out_done;  // bytes handed to the sink
  uint32_t crc;
  uint32_t range, code;
  union {  // one method runs at a time
    general_model general;
    audio_model audio;
  };
};

static decoder_state st;

uint16_t cmp_decoder_state_size() { return (uint16_t)sizeof(st); }

static bool refill() {
  if (st.at_end || st.failure != CMP_OK) return false;
  uint16_t got = 0;
  if (st.src->read(st.src->ctx, st.in, IN_BUFFER_SIZE, &got) != 0) {
    st.failure = CMP_READ_FAILED;
    return false;
  }
  if (got > IN_BUFFER_SIZE) {  // a source that lies is a read failure
    st.failure = CMP_READ_FAILED;
    return false;
  }
  if (got == 0) {
    st.at_end = true;
    return false;
  }
  st.in_pos = 0;
  st.in_len = got;
  return true;
}

// After the end of input or a failed read it returns 0 and records the
// failure; callers look at st.failure once per output byte.
static uint8_t next_byte() {
  if (st.in_pos == st.in_len && !refill()) {
    if (st.failure == CMP_OK) st.failure = CMP_TRUNCATED;
    return 0;
  }
  return st.in[st.in_pos++];
}

static bool more_input() {
  if (st.in_pos < st.in_len) return true;
  return refill();
}

static cmp_result flush_out() {
  uint16_t n = (uint16_t)(st.out_pos - st.out_done);
  if (n == 0) return CMP_OK;
  const uint8_t* p = st.ring + (st.out_done & WINDOW_MASK);
  st.crc = crc32_update(st.crc, p, n);
  st.out_done = st.out_pos;
  return st.sink->write(st.sink->ctx, p, n) != 0 ? CMP_WRITE_FAILED : CMP_OK;
}

// The general model has already put its byte at the same place in the ring.
static cmp_result put_byte(uint8_t b) {
  st.ring[st.out_pos & WINDOW_MASK] = b;
  st.out_pos++;
  return (st.out_pos & (OUT_CHUNK - 1)) == 0 ? flush_out() : CMP_OK;
}

struct range_decoder {
  int bit(int p1, int) {
    uint32_t bound = (st.range >> PROB_BITS) * (uint32_t)p1;
    int b;
    if (st.code < bound) {
      st.range = bound;
      b = 1;
    } else {
      st.code -= bound;
      st.range -= bound;
      b = 0;
    }
    while (st.range < RANGE_TOP) {
      st.range <<= 8;
      st.code = st.code << 8 | next_byte();
    }
    return b;
  }
};

static cmp_result range_start() {
  st.range = 0xFFFFFFFFu;
  st.code = 0;
  // The encoder's first byte is always 0 (its carry slot).
  if (next_byte() != 0 && st.failure == CMP_OK) return CMP_CORRUPT;
  for (int i = 0; i < 4; i++) st.code = st.code << 8 | next_byte();
  return st.failure;
}

static cmp_result decode_stored(uint32_t length) {
  for (uint32_t i = 0; i < length; i++) {
    uint8_t b = next_byte();
    if (st.failure != CMP_OK) return st.failure;
    cmp_result r = put_byte(b);
    if (r != CMP_OK) return r;
  }
  return CMP_OK;
}

static cmp_result decode_general(uint32_t count, range_decoder& rc) {
  for (uint32_t i = 0; i < count; i++) {
    int b = general_code_byte(&st.general, rc, 0);
    if (st.failure != CMP_OK) return st.failure;
    cmp_result r = put_byte((uint8_t)b);
    if (r != CMP_OK) return r;
  }
  return CMP_OK;
}

static cmp_result decode_header_bytes(uint32_t count, range_decoder& rc) {
  for (uint32_t i = 0; i < count; i++) {
    int b = order0_code_byte(st.audio.header_tree, rc, 0);
    if (st.failure != CMP_OK) return st.failure;
    cmp_result r = put_byte((uint8_t)b);
    if (r != CMP_OK) return r;
  }
  return CMP_OK;
}

static cmp_result decode_samples(uint32_t count, uint8_t format, range_decoder& rc) {
  for (uint32_t i = 0; i < count; i++) {
    int32_t base = audio_begin_sample(&st.audio);
    int32_t residual = audio_code_residual(&st.audio, rc, 0);
    if (st.failure != CMP_OK) return st.failure;
    int32_t sample = base + residual;
    if (!audio_end_sample(&st.audio, sample, residual)) return CMP_CORRUPT;
    cmp_result r;
    if (format == CMP_PCM_U8) {
      r = put_byte((uint8_t)(sample + 128));
    } else {
      r = put_byte((uint8_t)(sample & 0xFF));
      if (r == CMP_OK) r = put_byte((uint8_t)((sample >> 8) & 0xFF));
    }
    if (r != CMP_OK) return r;
  }
  return CMP_OK;
}

// Parameter block: prefix length (u32), sample count (u32), sample format,
// the two filter steps (u16 each).
static cmp_result decode_audio(uint32_t length) {
  uint8_t p[CMP_AUDIO_PARAMS_SIZE];
  for (uint16_t i = 0; i < CMP_AUDIO_PARAMS_SIZE; i++) p[i] = next_byte();
  if (st.failure != CMP_OK) return st.failure;
  uint32_t prefix = cmp_get32(p);
  uint32_t samples = cmp_get32(p + 4);
  uint8_t format = p[8];
  uint16_t step0 = cmp_get16(p + 9), step1 = cmp_get16(p + 11);
  if (format != CMP_PCM_U8 && format != CMP_PCM_S16) return CMP_CORRUPT;
  if (step0 > AUDIO_MAX_STEP || step1 > AUDIO_MAX_STEP) return CMP_CORRUPT;
  if (prefix > length) return CMP_BAD_LENGTH;
  uint32_t room = length - prefix;
  if (format == CMP_PCM_S16) room >>= 1;
  if (samples > room) return CMP_BAD_LENGTH;
  uint32_t suffix = length - prefix - (format == CMP_PCM_S16 ? samples << 1 : samples);
  range_decoder rc;
  cmp_result r = range_start();
  if (r != CMP_OK) return r;
  audio_init(&st.audio, format == CMP_PCM_U8 ? 8 : 16, step0, step1);
  r = decode_header_bytes(prefix, rc);
  if (r == CMP_OK) r = decode_samples(samples, format, rc);
  if (r == CMP_OK) r = decode_header_bytes(suffix, rc);
  return r;
}

cmp_result cmp_decode(const cmp_source& in, const cmp_sink& out, cmp_header* header_out) {
  st.src = &in;
  st.sink = &out;
  st.in_pos = st.in_len = 0;
  st.at_end = false;
  st.failure = CMP_OK;
  st.out_pos = st.out_done = 0;
  st.crc = CRC32_INIT;

  uint8_t raw[CMP_HEADER_SIZE];
  uint16_t have = 0;
  while (have < CMP_HEADER_SIZE) {
    uint8_t b = next_byte();
    if (st.failure != CMP_OK) break;
    raw[have++] = b;
  }
  if (st.failure == CMP_READ_FAILED) return CMP_READ_FAILED;
  if (have < CMP_HEADER_SIZE) {
    // Too short for a header: say "not a .CMP" unless it began like one.
    if (have == 0) return CMP_NOT_CMP;
    for (uint16_t i = 0; i < have && i < 4; i++)
      if (raw[i] != CMP_SIGNATURE[i]) return CMP_NOT_CMP;
    return CMP_TRUNCATED;
  }
  cmp_header h;
  cmp_result r = cmp_parse_header(raw, &h);
  if (r != CMP_OK) return r;
  if (header_out) *header_out = h;

  if (h.method == CMP_METHOD_STORED) {
    r = decode_stored(h.length);
  } else if (h.method == CMP_METHOD_GENERAL) {
    range_decoder rc;
    r = range_start();
    if (r == CMP_OK) {
      general_init(&st.general, st.ring);
      r = decode_general(h.length, rc);
    }
  } else {
    r = decode_audio(h.length);
  }
  // The encoder's flush leaves the code register exactly 0 when the last
  // symbol is decoded; anything else means the tail was damaged.
  if (r == CMP_OK && h.method != CMP_METHOD_STORED && st.code != 0) r = CMP_CORRUPT;
  if (r == CMP_OK) r = flush_out();
  if (r != CMP_OK) return r;
  if ((st.crc ^ 0xFFFFFFFFu) != h.crc32) return CMP_BAD_CRC;
  // Bytes beyond what the header's length accounts for.
  if (more_input()) return CMP_BAD_LENGTH;
  if (st.failure == CMP_READ_FAILED) return CMP_READ_FAILED;
  return CMP_OK;
}
