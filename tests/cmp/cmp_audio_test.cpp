// The audio method on sounds of every kind it takes (8/16-bit, mono/stereo,
// 8-44 kHz, silence, noise, a chime that a predictor can nearly follow,
// the sample range's ends, odd and cut data, chunks around the samples),
// WAVs it must leave to the general method, every field one past its
// limit, the known-answer files, and what stereo decorrelation buys.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>

#include "cmp/crc32.h"
#include "cmp/encode.h"
#include "cmp/encode_audio.h"
#include "cmp/model_audio.h"
#include "tests/cmp/audio_reference.h"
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

// Struck-metal-like: three inharmonic partials, each decaying at its own
// rate. Each partial obeys a two-term recursion, so the whole obeys one of
// order 6 up to the rounding to 16 bits: a predictor fitted to the bits it
// costs nearly reaches it, a least-squares one falls short.
std::vector<uint8_t> chime_wav(size_t frames) {
  const int rate = 22050;
  return make_wav(1, 16, rate, pcm_of(16, 1, frames, [&](size_t i, int) {
                    double t = (double)i / rate;
                    double x = 0.5 * std::exp(-3 * t) * std::sin(2 * M_PI * 523.3 * t) +
                               0.3 * std::exp(-5 * t) * std::sin(2 * M_PI * 1307.1 * t + 1) +
                               0.2 * std::exp(-8 * t) * std::sin(2 * M_PI * 2211.7 * t + 2);
                    return (int)std::lround(x * 30000);
                  }));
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
      {"mono16", voice_wav(16, 1, 22050, 20000), 0.65},
      {"mono8", voice_wav(8, 1, 11025, 20000), 0.65},
      {"stereo16", voice_wav(16, 2, 22050, 10000), 0.65},
      {"silence16", make_wav(1, 16, 22050, std::vector<uint8_t>(40000, 0)), 0.01},
      // 17% with the reweighted fit, 25% with the autocorrelation's alone
      {"chime16", chime_wav(10000), 0.21},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.name);
    std::vector<uint8_t> packed;
    ASSERT_TRUE(cmp_encode_method(r.wav.data(), r.wav.size(), CMP_METHOD_AUDIO, 0, 0, &packed));
    EXPECT_LT((double)packed.size(), r.most * (double)r.wav.size());
  }
}

// A size goal the fastest coding misses: the packer's choice is then a
// smaller audio stream that costs more decoding and still expands, and the
// fastest itself when it fits.
TEST(cmp_audio, size_goal_trades_time_for_bytes) {
  std::vector<uint8_t> wav = voice_wav(16, 1, 22050, 12000);
  std::vector<uint8_t> fastest, within, roomy, out;
  uint64_t fast_cost = 0, within_cost = 0;
  bool met = false;
  ASSERT_TRUE(cmp_encode_best(wav.data(), wav.size(), 0, 0, &fastest, &fast_cost));
  EXPECT_EQ(cmptest::method_of(fastest), CMP_METHOD_AUDIO);
  ASSERT_TRUE(cmp_encode_best(wav.data(), wav.size(), 0, 0, &within, &within_cost, fastest.size() - 200, &met));
  EXPECT_TRUE(met);
  EXPECT_EQ(cmptest::method_of(within), CMP_METHOD_AUDIO);
  EXPECT_LE(within.size(), fastest.size() - 200);
  EXPECT_GT(within_cost, fast_cost);
  ASSERT_TRUE(cmp_encode_best(wav.data(), wav.size(), 0, 0, &roomy, nullptr, fastest.size(), &met));
  EXPECT_TRUE(met);
  EXPECT_EQ(roomy, fastest);
  ASSERT_EQ(decode(within, &out), CMP_OK);
  EXPECT_EQ(out, wav);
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

// A stream written field by field from the format's description, for
// fields no encoder writes: the 16 frames of `samples` (left, right) as a
// WAV, and the bit fields that `body` writes after its parameters and
// prefix.
struct field_writer {
  std::vector<uint8_t>* out;
  int used = 0;
  void put(int width, uint32_t v) {
    for (int i = width - 1; i >= 0; i--) {
      if (used == 0)
        out->push_back(0);
      out->back() |= (uint8_t)(((v >> i) & 1) << (7 - used));
      used = (used + 1) & 7;
    }
  }
};

struct hand_case {
  const char* name;
  int bits, channels;
  int32_t first[2];  // the first frame's samples; the others are 0
  std::function<void(field_writer&)> body;
  cmp_result want;
};

const int HAND_FRAMES = 16;

std::vector<uint8_t> hand_wav(const hand_case& c) {
  return make_wav(c.channels, c.bits, 22050, pcm_of(c.bits, c.channels, HAND_FRAMES, [&](size_t i, int ch) {
                    int v = i == 0 ? c.first[ch] : 0;
                    return c.bits == 8 ? v + 128 : v;
                  }));
}

std::vector<uint8_t> hand_stream(const hand_case& c) {
  std::vector<uint8_t> wav = hand_wav(c);
  std::vector<uint8_t> out = cmptest::header_for(wav, CMP_METHOD_AUDIO);
  out.resize(CMP_HEADER_SIZE + AUDIO_PARAMS_SIZE);
  cmp_put32(out.data() + CMP_HEADER_SIZE, 44);
  cmp_put32(out.data() + CMP_HEADER_SIZE + 4, HAND_FRAMES);
  out[CMP_HEADER_SIZE + 8] = (uint8_t)((c.channels == 2 ? AUDIO_STEREO : 0) | (c.bits == 16 ? AUDIO_WIDE : 0));
  out.insert(out.end(), wav.begin(), wav.begin() + 44);
  field_writer w{&out};
  c.body(w);
  return out;
}

// One block of 2^block_log frames, one partition size for each channel,
// each channel a fixed predictor of the given order, and then each
// channel's partition: raw residuals of `width` bits, the first `first`,
// the others 0.
std::function<void(field_writer&)> block(int block_log, int part_log, int order, int width, int channels = 1,
                                         int mode = 0, const int32_t* first = nullptr) {
  return [=](field_writer& w) {
    w.put(4, (uint32_t)block_log);
    if (channels == 2)
      w.put(2, (uint32_t)mode);
    for (int c = 0; c < channels; c++) {
      w.put(4, (uint32_t)part_log);
      w.put(1, 0);
      w.put(3, (uint32_t)order);
    }
    for (int c = 0; c < channels; c++) {
      w.put(5, AUDIO_ESCAPE);
      w.put(5, (uint32_t)width);
      for (int i = 0; i < HAND_FRAMES && width > 0; i++)
        w.put(width, i == 0 && first ? (uint32_t)first[c] & ((1u << width) - 1) : 0);
    }
  };
}

const int32_t ZERO[2] = {0, 0};

// Every field at its limit decodes, one past it is refused as damage; the
// stream is cut right behind the bad field, so that a decoder reading on
// would say truncated instead.
TEST(cmp_audio, fields_past_their_limits_are_refused) {
  static const int32_t TOP16[2] = {32767, 0}, PAST_TOP16[2] = {32768, 0};
  static const int32_t BOTTOM16[2] = {-32768, 0}, PAST_BOTTOM16[2] = {-32769, 0};
  static const int32_t TOP8[2] = {127, 0}, PAST_TOP8[2] = {128, 0}, BOTTOM8[2] = {-128, 0}, PAST_BOTTOM8[2] = {-129, 0};
  // Left at the top, side L - R spanning 17 bits: right at the bottom.
  static const int32_t SIDE_EDGE[2] = {32767, 65535}, SIDE_PAST[2] = {32767, 65536};
  static const int32_t LR_EDGE[2] = {32767, -32768};
  const hand_case rows[] = {
      {"silence", 16, 1, {0, 0}, block(6, 4, 0, 0), CMP_OK},
      {"smallest_block", 16, 1, {0, 0}, block(AUDIO_MIN_BLOCK_LOG, 4, 0, 0), CMP_OK},
      {"block_one_below", 16, 1, {0, 0}, [](field_writer& w) { w.put(4, AUDIO_MIN_BLOCK_LOG - 1); }, CMP_CORRUPT},
      {"largest_block", 16, 1, {0, 0}, block(AUDIO_MAX_BLOCK_LOG, 9, 0, 0), CMP_OK},
      {"block_one_above", 16, 1, {0, 0}, [](field_writer& w) { w.put(4, AUDIO_MAX_BLOCK_LOG + 1); }, CMP_CORRUPT},
      {"smallest_partition", 16, 1, {0, 0}, block(8, AUDIO_MIN_PART_LOG, 0, 0), CMP_OK},
      {"partition_one_below",
       16,
       1,
       {0, 0},
       [](field_writer& w) {
         w.put(4, 8);
         w.put(4, AUDIO_MIN_PART_LOG - 1);
       },
       CMP_CORRUPT},
      {"partition_as_block", 16, 1, {0, 0}, block(7, 7, 0, 0), CMP_OK},
      {"partition_past_block",
       16,
       1,
       {0, 0},
       [](field_writer& w) {
         w.put(4, 7);
         w.put(4, 8);
       },
       CMP_CORRUPT},
      {"largest_partition", 16, 1, {0, 0}, block(13, AUDIO_MAX_PART_LOG, 0, 0), CMP_OK},
      {"partition_one_above",
       16,
       1,
       {0, 0},
       [](field_writer& w) {
         w.put(4, 13);
         w.put(4, AUDIO_MAX_PART_LOG + 1);
       },
       CMP_CORRUPT},
      {"fixed_order_4", 16, 1, {0, 0}, block(6, 4, AUDIO_MAX_FIXED, 0), CMP_OK},
      {"fixed_order_5",
       16,
       1,
       {0, 0},
       [](field_writer& w) {
         w.put(4, 6), w.put(4, 4), w.put(1, 0);
         w.put(3, AUDIO_MAX_FIXED + 1);
       },
       CMP_CORRUPT},
      {"lpc_order_12_width_15",
       16,
       1,
       {0, 0},
       [](field_writer& w) {
         w.put(4, 6), w.put(4, 4), w.put(1, 1);
         w.put(4, AUDIO_MAX_LPC - 1), w.put(4, AUDIO_MAX_COEF_BITS - 1), w.put(4, 15);
         for (int i = 0; i < AUDIO_MAX_LPC; i++)
           w.put(AUDIO_MAX_COEF_BITS, i & 1 ? 0x4000 : 0x3FFF);  // the most negative and positive
         w.put(5, AUDIO_ESCAPE), w.put(5, 0);
       },
       CMP_OK},
      {"lpc_narrowest",
       16,
       1,
       {0, 0},
       [](field_writer& w) {
         w.put(4, 6), w.put(4, 4), w.put(1, 1);
         w.put(4, 0), w.put(4, AUDIO_MIN_COEF_BITS - 1), w.put(4, 0), w.put(2, 2);
         w.put(5, AUDIO_ESCAPE), w.put(5, 0);
       },
       CMP_OK},
      {"lpc_order_13",
       16,
       1,
       {0, 0},
       [](field_writer& w) {
         w.put(4, 6), w.put(4, 4), w.put(1, 1);
         w.put(4, AUDIO_MAX_LPC);
       },
       CMP_CORRUPT},
      {"coefficients_1_bit",
       16,
       1,
       {0, 0},
       [](field_writer& w) {
         w.put(4, 6), w.put(4, 4), w.put(1, 1), w.put(4, 0);
         w.put(4, AUDIO_MIN_COEF_BITS - 2);
       },
       CMP_CORRUPT},
      {"coefficients_16_bits",
       16,
       1,
       {0, 0},
       [](field_writer& w) {
         w.put(4, 6), w.put(4, 4), w.put(1, 1), w.put(4, 0);
         w.put(4, AUDIO_MAX_COEF_BITS);
       },
       CMP_CORRUPT},
      {"rice_0",
       16,
       1,
       {0, 0},
       [](field_writer& w) {
         w.put(4, 6), w.put(4, 4), w.put(1, 0), w.put(3, 0);
         w.put(5, 0);
         for (int i = 0; i < HAND_FRAMES; i++)
           w.put(1, 1);
       },
       CMP_OK},
      {"rice_20",
       16,
       1,
       {0, 0},
       [](field_writer& w) {
         w.put(4, 6), w.put(4, 4), w.put(1, 0), w.put(3, 0);
         w.put(5, AUDIO_MAX_RICE);
         for (int i = 0; i < HAND_FRAMES; i++)
           w.put(AUDIO_MAX_RICE + 1, 1u << AUDIO_MAX_RICE);
       },
       CMP_OK},
      {"rice_21",
       16,
       1,
       {0, 0},
       [](field_writer& w) {
         w.put(4, 6), w.put(4, 4), w.put(1, 0), w.put(3, 0);
         w.put(5, AUDIO_MAX_RICE + 1);
       },
       CMP_CORRUPT},
      {"rice_30",
       16,
       1,
       {0, 0},
       [](field_writer& w) {
         w.put(4, 6), w.put(4, 4), w.put(1, 0), w.put(3, 0);
         w.put(5, AUDIO_ESCAPE - 1);
       },
       CMP_CORRUPT},
      {"raw_24", 16, 1, {-32768, 0}, block(6, 4, 0, AUDIO_MAX_RAW, 1, 0, BOTTOM16), CMP_OK},
      {"raw_25",
       16,
       1,
       {0, 0},
       [](field_writer& w) {
         w.put(4, 6), w.put(4, 4), w.put(1, 0), w.put(3, 0);
         w.put(5, AUDIO_ESCAPE), w.put(5, AUDIO_MAX_RAW + 1);
       },
       CMP_CORRUPT},
      {"sample_32767", 16, 1, {32767, 0}, block(6, 4, 0, 17, 1, 0, TOP16), CMP_OK},
      {"sample_32768", 16, 1, {0, 0}, block(6, 4, 0, 17, 1, 0, PAST_TOP16), CMP_CORRUPT},
      {"sample_minus_32768", 16, 1, {-32768, 0}, block(6, 4, 0, 17, 1, 0, BOTTOM16), CMP_OK},
      {"sample_minus_32769", 16, 1, {0, 0}, block(6, 4, 0, 17, 1, 0, PAST_BOTTOM16), CMP_CORRUPT},
      {"sample8_127", 8, 1, {127, 0}, block(6, 4, 0, 9, 1, 0, TOP8), CMP_OK},
      {"sample8_128", 8, 1, {0, 0}, block(6, 4, 0, 9, 1, 0, PAST_TOP8), CMP_CORRUPT},
      {"sample8_minus_128", 8, 1, {-128, 0}, block(6, 4, 0, 9, 1, 0, BOTTOM8), CMP_OK},
      {"sample8_minus_129", 8, 1, {0, 0}, block(6, 4, 0, 9, 1, 0, PAST_BOTTOM8), CMP_CORRUPT},
      {"left_right_edges", 16, 2, {32767, -32768}, block(6, 4, 0, 17, 2, AUDIO_LEFT_RIGHT, LR_EDGE), CMP_OK},
      {"side_at_the_edge", 16, 2, {32767, -32768}, block(6, 4, 0, 18, 2, AUDIO_LEFT_SIDE, SIDE_EDGE), CMP_OK},
      {"side_past_the_edge", 16, 2, {0, 0}, block(6, 4, 0, 18, 2, AUDIO_LEFT_SIDE, SIDE_PAST), CMP_CORRUPT},
      {"padding_bit_set",
       16,
       1,
       {0, 0},
       [](field_writer& w) {
         block(6, 4, 0, 0)(w);
         w.put(1, 1);
       },
       CMP_CORRUPT},
      {"trailing_byte",
       16,
       1,
       {0, 0},
       [](field_writer& w) {
         block(6, 4, 0, 0)(w);
         w.put(8 - w.used, 0);
         w.put(8, 0);
       },
       CMP_BAD_LENGTH},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.name);
    std::vector<uint8_t> packed = hand_stream(r);
    std::vector<uint8_t> out;
    EXPECT_EQ(decode(packed, &out), r.want);
    std::vector<uint8_t> wav = hand_wav(r);
    if (r.want == CMP_OK)
      EXPECT_EQ(out, wav);
    else
      EXPECT_LE(out.size(), wav.size());
    // The reference decoder, written from the format description alone,
    // agrees on which streams are sound.
    std::vector<uint8_t> ref;
    audio_features seen;
    EXPECT_EQ(audio_reference_decode(packed, &ref, &seen), r.want == CMP_OK);
    if (r.want == CMP_OK)
      EXPECT_EQ(ref, wav);
    // A sound stream cut anywhere behind the header: never success.
    for (size_t n = CMP_HEADER_SIZE; r.want == CMP_OK && n < packed.size(); n++) {
      std::vector<uint8_t> cut(packed.begin(), packed.begin() + (long)n);
      ASSERT_NE(decode(cut, &out), CMP_OK) << "cut at " << n;
    }
  }
}

// Files made once by the packer, each forced into one mode or limit of the
// format (tests/cmp/make_audio_known.cpp; the table is its output). The
// lengths and CRC-32s are those of the inputs the packer was given, so a
// slip that encoder and decoder share, which every round trip passes, makes
// the expansion differ; the reference decoder checks that each file holds
// the feature it stands for.
struct known_file {
  const char* name;
  uint32_t length, crc;
  const char* feature;
};
const known_file KNOWN[] = {
#include "tests/cmp/known/audio_known.inc"
};

TEST(cmp_audio, known_answer_files_expand) {
  ASSERT_GT(sizeof(KNOWN) / sizeof(KNOWN[0]), 20u);
  for (const auto& k : KNOWN) {
    SCOPED_TRACE(k.name);
    auto packed = read_file(std::string(CMP_KNOWN_DIR) + "/" + k.name + ".CMP");
    ASSERT_GT(packed.size(), (size_t)CMP_HEADER_SIZE);
    EXPECT_EQ(cmptest::method_of(packed), CMP_METHOD_AUDIO);
    std::vector<uint8_t> out;
    ASSERT_EQ(decode(packed, &out), CMP_OK);
    EXPECT_EQ(out.size(), k.length);
    EXPECT_EQ(cmptest::crc_of(out), k.crc);
    std::vector<uint8_t> ref;
    audio_features seen;
    ASSERT_TRUE(audio_reference_decode(packed, &ref, &seen));
    EXPECT_EQ(ref, out);
    EXPECT_TRUE(seen.count(k.feature)) << "lacks " << k.feature;
  }
}

}  // namespace
