// Decoder of the audio method (method 2); format in docs/cmp-format.md.
#include "cmp/decode_stream.h"

using namespace cmpdec;

static cmp_result decode_header_bytes(uint32_t count, range_decoder& rc) {
  for (uint32_t i = 0; i < count; i++) {
    int b = order0_code_byte(st.m.audio.header_tree, rc, 0);
    if (st.failure != CMP_OK) return st.failure;
    cmp_result r = put_byte((uint8_t)b);
    if (r != CMP_OK) return r;
  }
  return CMP_OK;
}

static cmp_result decode_samples(uint32_t count, uint8_t format, range_decoder& rc) {
  for (uint32_t i = 0; i < count; i++) {
    int32_t base = audio_begin_sample(&st.m.audio);
    int32_t residual = audio_code_residual(&st.m.audio, rc, 0);
    if (st.failure != CMP_OK) return st.failure;
    int32_t sample = base + residual;
    if (!audio_end_sample(&st.m.audio, sample, residual)) return CMP_CORRUPT;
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
cmp_result cmp_decode_audio(uint32_t length) {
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
  audio_init(&st.m.audio, format == CMP_PCM_U8 ? 8 : 16, step0, step1);
  r = decode_header_bytes(prefix, rc);
  if (r == CMP_OK) r = decode_samples(samples, format, rc);
  if (r == CMP_OK) r = decode_header_bytes(suffix, rc);
  return r;
}
