// The audio method on sounds of every kind it takes (8/16-bit, mono/stereo,
// 8-44 kHz, silence, noise, the sample range's ends, odd and cut data,
// chunks around the samples), WAVs it must leave to the general method,
// damaged parameter and predictor fields, and what stereo decorrelation buys.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>

#include "cmp/crc32.h"
#include "cmp/encode.h"
#include "cmp/encode_pcm.h"
#include "cmp/model_pcm.h"
#include "cmp/range_encoder.h"
#include "tests/cmp/cmp_test_util.h"

using namespace cmptest;

namespace {

// Interleaved frames of `channels` samples, each from f(frame, channel) in
// the format's own range (0..255 or -32768..32767), as PCM bytes.
std::vector<uint8_t> pcm_of(int bits, int channels, size_t frames, const std::function<int(size_t, int)>& f) {
  std::vector<uint8_t> v;
  for (size_t i = 0; i < frames; i++)
    for (int c = 0; c < channels; c++) {
      int s = f(i, c);
      if (bits == 8) {
        v.push_back((uint8_t)s);
      } else {
        v.push_back((uint8_t)(s & 0xFF));
        v.push_back((uint8_t)((s >> 8) & 0xFF));
      }
    }
  return v;
}

uint32_t noise(uint32_t* s) {
  *s = *s * 1664525u + 1013904223u;
  return *s >> 8;
}

// Speech-like: a few drifting partials under a moving envelope, and noise.
int voice(size_t i, int bits, int rate, uint32_t* s) {
  double t = (double)i / rate;
  double env = 0.5 + 0.5 * std::sin(t * 7.0);
  double x = env * (0.5 * std::sin(2 * M_PI * (140 + 20 * std::sin(t * 3)) * t) + 0.2 * std::sin(2 * M_PI * 720 * t) +
                    0.1 * std::sin(2 * M_PI * 2400 * t));
  x += ((int)(noise(s) % 1000) - 500) / 250000.0;
  return bits == 8 ? 128 + (int)std::lround(x * 110) : (int)std::lround(x * 28000);
}

std::vector<uint8_t> voice_wav(int bits, int channels, int rate, size_t frames) {
  uint32_t s = 17;
  return make_wav(channels, bits, rate, pcm_of(bits, channels, frames, [&](size_t i, int c) {
                    int v = voice(i, bits, rate, &s);
                    // The second channel: the first, quieter and a little late.
                    return c == 0 ? v : (bits == 8 ? 128 + (v - 128) * 3 / 4 : v * 3 / 4);
                  }));
}

void put32(std::vector<uint8_t>& v, size_t at, uint32_t x) {
  for (int i = 0; i < 4; i++)
    v[at + i] = (uint8_t)(x >> (8 * i));
}

struct sound_case {
  const char* name;
  std::function<std::vector<uint8_t>()> make;
};

const sound_case SOUNDS[] = {
    {"mono8_8khz", [] { return voice_wav(8, 1, 8000, 9000); }},
    {"mono8_11khz", [] { return voice_wav(8, 1, 11025, 9000); }},
    {"mono16_22khz", [] { return voice_wav(16, 1, 22050, 9000); }},
    {"mono16_44khz", [] { return voice_wav(16, 1, 44100, 20000); }},
    {"stereo8_22khz", [] { return voice_wav(8, 2, 22050, 7000); }},
    {"stereo16_11khz", [] { return voice_wav(16, 2, 11025, 7000); }},
    {"stereo16_44khz", [] { return voice_wav(16, 2, 44100, 9000); }},
    {"silence16", [] { return make_wav(1, 16, 22050, std::vector<uint8_t>(20000, 0)); }},
    {"silence8", [] { return make_wav(1, 8, 11025, std::vector<uint8_t>(10000, 0x80)); }},
    {"noise16_full_scale", [] { return make_wav(1, 16, 22050, random_bytes(30000, 5)); }},
    {"noise8_stereo_full_scale", [] { return make_wav(2, 8, 22050, random_bytes(20001 & ~1, 6)); }},
    {"extremes16",
     [] {
       return make_wav(1, 16, 22050, pcm_of(16, 1, 6000, [](size_t i, int) { return (i / 3) % 2 ? 32767 : -32768; }));
     }},
    {"extremes8_stereo",
     [] {
       return make_wav(2, 8, 11025, pcm_of(8, 2, 6000, [](size_t i, int c) { return ((i / 5) + c) % 2 ? 255 : 0; }));
     }},
    // Left and right at opposite ends: the side channel spans 17 bits.
    {"side_spans_17_bits",
     [] {
       return make_wav(2, 16, 22050, pcm_of(16, 2, 6000, [](size_t i, int c) {
                         int v = (i / 7) % 2 ? 32767 : -32768;
                         return c ? -1 - v : v;
                       }));
     }},
    {"silence_then_click16",
     [] {
       return make_wav(1, 16, 22050,
                       pcm_of(16, 1, 9000, [](size_t i, int) { return i == 8000 ? 32767 : (i == 8001 ? -32768 : 0); }));
     }},
    {"square_wave8",
     [] { return make_wav(1, 8, 11025, pcm_of(8, 1, 12000, [](size_t i, int) { return (i / 25) % 2 ? 200 : 56; })); }},
    {"one_sample16",
     [] {
       return make_wav(1, 16, 22050, {0x34, 0x92});
     }},
    {"one_frame_stereo8",
     [] {
       return make_wav(2, 8, 22050, {0x01, 0xFE});
     }},
    {"no_samples", [] { return make_wav(2, 16, 44100, {}); }},
    {"odd_frames16", [] { return voice_wav(16, 1, 22050, 4097); }},
    {"half_frame_stereo16",
     [] {
       auto pcm = pcm_of(16, 2, 3001, [](size_t i, int c) { return (int)(i * 7 + c * 1000) % 30000; });
       pcm.resize(pcm.size() - 3);  // the data chunk ends inside the last frame
       return make_wav(2, 16, 22050, pcm);
     }},
    {"extra_chunks8",
     [] {
       uint32_t s = 3;
       return make_wav(1, 8, 11025, pcm_of(8, 1, 5001, [&](size_t i, int) { return voice(i, 8, 11025, &s); }), true);
     }},
    {"extra_chunks_stereo16",
     [] {
       uint32_t s = 4;
       return make_wav(2, 16, 22050, pcm_of(16, 2, 3000, [&](size_t i, int) { return voice(i, 16, 22050, &s); }), true);
     }},
    {"data_chunk_cut",
     [] {
       auto v = voice_wav(16, 2, 22050, 5000);
       v.resize(v.size() - 2001);  // the file ends before the data chunk says
       return v;
     }},
    {"riff_size_lies",
     [] {
       auto v = voice_wav(8, 1, 11025, 5000);
       put32(v, 4, 0x7FFFFFFF);
       return v;
     }},
    {"data_size_smaller_than_data",
     [] {
       auto v = voice_wav(16, 1, 22050, 5000);
       put32(v, 40, 6000);  // the samples after these 6000 bytes are a suffix
       return v;
     }},
    {"data_size_huge",
     [] {
       auto v = voice_wav(16, 1, 22050, 3000);
       put32(v, 40, 0xFFFFFFF0u);
       return v;
     }},
};

TEST(cmp_audio, every_kind_round_trips) {
  for (const auto& row : SOUNDS) {
    SCOPED_TRACE(row.name);
    std::vector<uint8_t> input = row.make();
    std::vector<uint8_t> packed;
    ASSERT_TRUE(cmp_encode_method(input.data(), input.size(), CMP_METHOD_AUDIO, 0, 0, &packed));
    std::vector<uint8_t> out;
    cmp_header h{};
    ASSERT_EQ(decode(packed, &out, {}, &h), CMP_OK);
    ASSERT_EQ(h.method, CMP_METHOD_AUDIO);
    ASSERT_EQ(out, input);
    // Read a byte at a time: refills land inside every field.
    memory_source bytewise;
    bytewise.split = 1;
    bytewise.fixed_split = true;
    ASSERT_EQ(decode(packed, &out, bytewise), CMP_OK);
    ASSERT_EQ(out, input);
  }
}

// Speech-like sound packs well below its size: a model that had stopped
// predicting (a tap or a stereo mode lost) would still round-trip.
TEST(cmp_audio, sound_packs_small) {
  struct row {
    const char* name;
    std::vector<uint8_t> wav;
    double most;  // largest packed size as a share of the input
  };
  // The encoder gives up bytes where that saves more decoding time on the
  // 386 than the bytes take to read (at 107 instructions a byte), so the
  // 16-bit voices come out at 59-60% of their size where a smallest-first
  // encoder made 55%.
  const row rows[] = {
      {"mono16", voice_wav(16, 1, 22050, 20000), 0.62},
      {"mono8", voice_wav(8, 1, 11025, 20000), 0.65},
      {"stereo16", voice_wav(16, 2, 22050, 10000), 0.62},
      {"silence16", make_wav(1, 16, 22050, std::vector<uint8_t>(40000, 0)), 0.01},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.name);
    std::vector<uint8_t> packed;
    ASSERT_TRUE(cmp_encode_method(r.wav.data(), r.wav.size(), CMP_METHOD_AUDIO, 0, 0, &packed));
    EXPECT_LT((double)packed.size(), r.most * (double)r.wav.size());
  }
}

// Identical channels cost little more than one: the side channel is silent.
// Opposite channels likewise, through the sum.
TEST(cmp_audio, stereo_channels_are_decorrelated) {
  uint32_t s = 9;
  std::vector<int> mono;
  for (size_t i = 0; i < 12000; i++)
    mono.push_back(voice(i, 16, 22050, &s));
  auto pack = [](const std::vector<uint8_t>& wav) {
    std::vector<uint8_t> out;
    EXPECT_TRUE(cmp_encode_method(wav.data(), wav.size(), CMP_METHOD_AUDIO, 0, 0, &out));
    return out.size();
  };
  size_t one = pack(make_wav(1, 16, 22050, pcm_of(16, 1, mono.size(), [&](size_t i, int) { return mono[i]; })));
  size_t same = pack(make_wav(2, 16, 22050, pcm_of(16, 2, mono.size(), [&](size_t i, int) { return mono[i]; })));
  size_t opposite =
      pack(make_wav(2, 16, 22050, pcm_of(16, 2, mono.size(), [&](size_t i, int c) { return c ? -mono[i] : mono[i]; })));
  EXPECT_LT(same, one + one / 20);
  EXPECT_LT(opposite, one + one / 4);
}

// WAVs the audio method does not take: the general method packs them.
TEST(cmp_audio, other_wavs_fall_back) {
  auto with_fmt = [](int tag, int channels, int bits, int align) {
    auto v = make_wav(1, 16, 22050, random_bytes(3000, 2));
    v[20] = (uint8_t)tag, v[21] = (uint8_t)(tag >> 8);
    v[22] = (uint8_t)channels;
    v[32] = (uint8_t)align;
    v[34] = (uint8_t)bits;
    return v;
  };
  const sound_case rows[] = {
      {"extensible_format", [&] { return with_fmt(0xFFFE, 1, 16, 2); }},
      {"adpcm", [&] { return with_fmt(2, 1, 4, 256); }},
      {"24_bit", [&] { return with_fmt(1, 1, 24, 3); }},
      {"three_channels", [&] { return with_fmt(1, 3, 16, 6); }},
      {"block_align_lies", [&] { return with_fmt(1, 1, 16, 4); }},
      {"no_data_chunk",
       [] {
         auto v = make_wav(1, 8, 11025, {});
         v.resize(v.size() - 8);
         return v;
       }},
      {"data_before_fmt",
       [] {
         auto v = make_wav(1, 8, 11025, {1, 2, 3, 4});
         std::vector<uint8_t> w(v.begin(), v.begin() + 12);
         w.insert(w.end(), v.begin() + 36, v.end());
         w.insert(w.end(), v.begin() + 12, v.begin() + 36);
         return w;
       }},
      {"fmt_chunk_cut",
       [] {
         auto v = make_wav(1, 8, 11025, {});
         v.resize(30);
         return v;
       }},
      {"chunk_length_wraps",
       [] {
         auto v = make_wav(1, 8, 11025, {1, 2, 3});
         put32(v, 16, 0xFFFFFFFFu);
         return v;
       }},
      {"not_riff", [] { return random_bytes(5000, 1); }},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    std::vector<uint8_t> input = row.make();
    std::vector<uint8_t> packed;
    EXPECT_FALSE(cmp_encode_method(input.data(), input.size(), CMP_METHOD_AUDIO, 0, 0, &packed));
    ASSERT_TRUE(cmp_encode_best(input.data(), input.size(), 0, 0, &packed));
    EXPECT_NE(method_of(packed), CMP_METHOD_AUDIO);
    std::vector<uint8_t> out;
    ASSERT_EQ(decode(packed, &out), CMP_OK);
    ASSERT_EQ(out, input);
  }
}

// A whole stream of silence whose one block carries the given predictor
// fields, made with the shared model and the range encoder as the packer
// makes it.
std::vector<uint8_t> stream_with_block(const pcm_block& b, int bits, int channels, std::vector<uint8_t>* wav_out) {
  std::vector<uint8_t> wav = make_wav(channels, bits, 22050, std::vector<uint8_t>(512, bits == 8 ? 0x80 : 0));
  *wav_out = wav;
  pcm_layout lay{};
  EXPECT_TRUE(pcm_find_layout(wav.data(), wav.size(), &lay));
  uint32_t crc = crc32_update(CRC32_INIT, wav.data(), (uint16_t)wav.size()) ^ 0xFFFFFFFFu;
  cmp_header h{CMP_VERSION, CMP_METHOD_AUDIO, (uint32_t)wav.size(), crc, 0, 0};
  std::vector<uint8_t> out(CMP_HEADER_SIZE + PCM_PARAMS_SIZE);
  cmp_write_header(h, out.data());
  uint8_t* p = out.data() + CMP_HEADER_SIZE;
  cmp_put32(p, lay.prefix);
  cmp_put32(p + 4, lay.frames);
  p[8] = (uint8_t)bits, p[9] = (uint8_t)channels, p[10] = 10;
  auto m = std::make_unique<pcm_model>();
  pcm_init(m.get(), bits, channels);
  range_encoder rc;
  rc.out = &out;
  for (uint32_t i = 0; i < lay.prefix; i++)
    pcm_code_byte(m.get(), rc, wav[i]);
  pcm_code_block(m.get(), rc, &b);
  for (uint32_t f = 0; f < lay.frames; f++)
    for (int c = 0; c < channels; c++) {
      pcm_channel* ch = &m->ch[c];
      pcm_code_residual(m.get(), ch, rc, -pcm_predict(ch));
      pcm_push(ch, 0);
    }
  rc.finish();
  return out;
}

TEST(cmp_audio, damaged_predictor_fields_are_refused) {
  struct row {
    const char* name;
    int order, precision;
    cmp_result want;
  };
  const row rows[] = {
      {"order_33", 33, 12, CMP_CORRUPT},
      {"order_63", 63, 12, CMP_CORRUPT},
      {"precision_17", 4, 17, CMP_CORRUPT},
      {"precision_1", 4, 1, CMP_CORRUPT},
      {"longest_widest", PCM_MAX_ORDER, 16, CMP_OK},
      {"shortest_narrowest", 1, 2, CMP_OK},
  };
  for (const auto& r : rows) {
    for (int channels = 1; channels <= 2; channels++) {
      SCOPED_TRACE(std::string(r.name) + " channels " + std::to_string(channels));
      pcm_block b{};
      b.order[channels - 1] = (uint8_t)r.order;
      b.precision[channels - 1] = (uint8_t)r.precision;
      b.shift[channels - 1] = 31;
      for (int i = 0; i < PCM_MAX_ORDER; i++)
        b.coef[channels - 1][i] = (i & 1) ? -1 : 1;
      std::vector<uint8_t> wav, out;
      EXPECT_EQ(decode(stream_with_block(b, 16, channels, &wav), &out), r.want);
      if (r.want == CMP_OK)
        EXPECT_EQ(out, wav);
      else
        EXPECT_LE(out.size(), 44u);  // nothing past the RIFF header
    }
  }
}

}  // namespace
