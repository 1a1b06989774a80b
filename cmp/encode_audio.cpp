// Host-only encoder of the audio method: the decoder's model driven by the
// range encoder.
#include <memory>

#include "cmp/encode.h"
#include "cmp/encode_methods.h"
#include "cmp/model_audio.h"
#include "cmp/range_encoder.h"

namespace {

void encode_header_bytes(audio_model* m, range_encoder& rc, const uint8_t* p, size_t n) {
  for (size_t i = 0; i < n; i++) order0_code_byte(m->header_tree, rc, p[i]);
}

const int AUDIO_STEPS0[] = {8, 16, 32, 64, 128, 256};
const int AUDIO_STEPS1[] = {64, 256, 1024};

void encode_audio(const uint8_t* data, size_t size, const wav_layout& wav, int step0, int step1,
                  std::vector<uint8_t>* out) {
  uint8_t p[CMP_AUDIO_PARAMS_SIZE];
  cmp_put32(p, wav.prefix);
  cmp_put32(p + 4, wav.samples);
  p[8] = wav.format;
  cmp_put16(p + 9, (uint16_t)step0);
  cmp_put16(p + 11, (uint16_t)step1);
  out->insert(out->end(), p, p + CMP_AUDIO_PARAMS_SIZE);
  auto audio = std::make_unique<audio_model>();
  audio_init(audio.get(), wav.format == CMP_PCM_U8 ? 8 : 16, step0, step1);
  range_encoder rc;
  rc.out = out;
  encode_header_bytes(audio.get(), rc, data, wav.prefix);
  const uint8_t* s = data + wav.prefix;
  for (uint32_t i = 0; i < wav.samples; i++) {
    int32_t x = wav.format == CMP_PCM_U8 ? (int32_t)s[i] - 128 : (int32_t)(int16_t)cmp_get16(s + 2 * i);
    int32_t base = audio_begin_sample(audio.get());
    int32_t residual = x - base;
    audio_code_residual(audio.get(), rc, residual);
    audio_end_sample(audio.get(), x, residual);
  }
  size_t used = wav.prefix + (size_t)wav.samples * (wav.format == CMP_PCM_U8 ? 1 : 2);
  encode_header_bytes(audio.get(), rc, data + used, size - used);
  rc.finish();
}

}  // namespace

bool cmp_find_wav_layout(const uint8_t* d, size_t size, wav_layout* out) {
  if (size < 12 || cmp_get32(d) != 0x46464952u || cmp_get32(d + 8) != 0x45564157u) return false;
  bool have_fmt = false;
  uint16_t channels = 0, bits = 0, tag = 0;
  size_t pos = 12;
  while (pos + 8 <= size) {
    uint32_t id = cmp_get32(d + pos);
    uint32_t len = cmp_get32(d + pos + 4);
    size_t body = pos + 8;
    if (id == 0x20746D66u && len >= 16 && body + 16 <= size) {  // "fmt "
      tag = cmp_get16(d + body);
      channels = cmp_get16(d + body + 2);
      bits = cmp_get16(d + body + 14);
      have_fmt = true;
    } else if (id == 0x61746164u) {  // "data"
      if (!have_fmt || tag != 1 || channels != 1 || (bits != 8 && bits != 16)) return false;
      size_t avail = size - body < len ? size - body : len;  // a cut-off chunk holds less
      out->prefix = (uint32_t)body;
      out->format = bits == 8 ? CMP_PCM_U8 : CMP_PCM_S16;
      out->samples = (uint32_t)(bits == 8 ? avail : avail / 2);
      return true;
    }
    pos = body + len + (len & 1);
    if (pos < body) return false;
  }
  return false;
}

// The filter steps that suit a sound differ (slow and precise for pure
// tones, fast for speech): try a few and keep the smallest.
bool cmp_encode_audio(const uint8_t* data, size_t size, std::vector<uint8_t>* out) {
  wav_layout wav{};
  if (!cmp_find_wav_layout(data, size, &wav)) return false;
  std::vector<uint8_t> best;
  for (int step0 : AUDIO_STEPS0)
    for (int step1 : AUDIO_STEPS1) {
      std::vector<uint8_t> candidate;
      encode_audio(data, size, wav, step0, step1, &candidate);
      if (best.empty() || candidate.size() < best.size()) best.swap(candidate);
    }
  out->insert(out->end(), best.begin(), best.end());
  return true;
}
