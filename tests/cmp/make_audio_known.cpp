// Makes the audio method's known-answer files: small sounds, each packed
// with the encoder forced into one mode or limit of the format, written to
// DIR/NAME.CMP, and the table rows for tests/cmp/known/audio_known.inc on
// standard output (name, length and CRC-32 of the input, the feature the
// file must show). The inputs are made here, so the files can be made again
// whenever the header changes:
//
//   build/tests/cmp/make_audio_known tests/cmp/known > tests/cmp/known/audio_known.inc
#include <cmath>
#include <cstdio>
#include <functional>
#include <string>

#include "cmp/crc32.h"
#include "cmp/encode.h"
#include "cmp/encode_audio.h"
#include "tests/cmp/cmp_test_util.h"

using namespace cmptest;

namespace {

std::vector<uint8_t> pcm(int bits, int channels, size_t frames, const std::function<int(size_t, int)>& f) {
  std::vector<uint8_t> v;
  for (size_t i = 0; i < frames; i++)
    for (int c = 0; c < channels; c++) {
      int s = f(i, c);
      if (bits == 8) {
        v.push_back((uint8_t)(s + 128));
      } else {
        v.push_back((uint8_t)(s & 0xFF));
        v.push_back((uint8_t)((s >> 8) & 0xFF));
      }
    }
  return v;
}

// A tone, the channels a little apart, some noise; amplitude a of the range.
std::vector<uint8_t> tone(int bits, int channels, size_t frames, double a = 0.7) {
  uint32_t seed = 7;
  return make_wav(channels, bits, 11025, pcm(bits, channels, frames, [&](size_t i, int c) {
                    seed = seed * 1664525u + 1013904223u;
                    double x = a * std::sin((double)i * (0.07 + 0.013 * c)) + 0.1 * std::sin((double)i * 0.9);
                    x += ((int)(seed >> 24) - 128) / 40000.0;
                    return (int)std::lround(x * (bits == 8 ? 127 : 32767));
                  }));
}

std::vector<uint8_t> noise16(size_t frames) {
  uint32_t seed = 3;
  return make_wav(1, 16, 22050, pcm(16, 1, frames, [&](size_t, int) {
                    seed = seed * 1664525u + 1013904223u;
                    return (int)(seed >> 16) - 32768;
                  }));
}

struct known {
  const char* name;
  std::function<std::vector<uint8_t>()> make;
  audio_force force;
  const char* feature;
};

audio_force forced(std::function<void(audio_force&)> f) {
  audio_force a;
  f(a);
  return a;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_audio_known DIR > audio_known.inc\n");
    return 2;
  }
  const known rows[] = {
      {"MONO8", [] { return tone(8, 1, 3000); }, {}, "bits8"},
      {"MONO16", [] { return tone(16, 1, 3000); }, {}, "bits16"},
      {"ST8_MS", [] { return tone(8, 2, 2000); }, forced([](audio_force& f) { f.mode = 3; }), "mode3"},
      {"ST16_LR", [] { return tone(16, 2, 2000); }, forced([](audio_force& f) { f.mode = 0; }), "mode0"},
      {"ST16_LS", [] { return tone(16, 2, 2000); }, forced([](audio_force& f) { f.mode = 1; }), "mode1"},
      {"ST16_RS", [] { return tone(16, 2, 2000); }, forced([](audio_force& f) { f.mode = 2; }), "mode2"},
      {"ST16_MS", [] { return tone(16, 2, 2000); }, forced([](audio_force& f) { f.mode = 3; }), "mode3"},
      {"FIXED0", [] { return tone(16, 1, 1500); }, forced([](audio_force& f) { f.lpc = 0, f.order = 0; }), "fixed0"},
      {"FIXED1", [] { return tone(16, 1, 1500); }, forced([](audio_force& f) { f.lpc = 0, f.order = 1; }), "fixed1"},
      {"FIXED2", [] { return tone(16, 1, 1500); }, forced([](audio_force& f) { f.lpc = 0, f.order = 2; }), "fixed2"},
      {"FIXED3", [] { return tone(16, 1, 1500); }, forced([](audio_force& f) { f.lpc = 0, f.order = 3; }), "fixed3"},
      {"FIXED4", [] { return tone(16, 1, 1500); }, forced([](audio_force& f) { f.lpc = 0, f.order = 4; }), "fixed4"},
      {"LPC1", [] { return tone(16, 1, 1500); }, forced([](audio_force& f) { f.lpc = 1, f.order = 1; }), "lpc1"},
      {"LPC12", [] { return tone(16, 1, 3000); }, forced([](audio_force& f) { f.lpc = 1, f.order = 12; }), "lpc12"},
      {"LPC12_ST", [] { return tone(16, 2, 2000); },
       forced([](audio_force& f) { f.lpc = 1, f.order = 12, f.mode = 3; }), "lpc12"},
      {"COEF15", [] { return tone(16, 1, 1500); },
       forced([](audio_force& f) { f.lpc = 1, f.order = 8, f.coef_bits = 15; }), "coef15"},
      {"COEF2", [] { return tone(8, 1, 1500); },
       forced([](audio_force& f) { f.lpc = 1, f.order = 2, f.coef_bits = 2; }), "coef2"},
      {"RICE0", [] { return tone(8, 1, 1500, 0.02); }, forced([](audio_force& f) { f.rice = 0; }), "rice0"},
      {"RICE20", [] { return tone(16, 1, 600); }, forced([](audio_force& f) { f.rice = 20; }), "rice20"},
      {"RAW24", [] { return noise16(600); }, forced([](audio_force& f) { f.raw = 24; }), "raw24"},
      {"RAW", [] { return noise16(1200); }, forced([](audio_force& f) { f.lpc = 0, f.order = 0, f.raw = 16; }),
       "raw16"},
      {"SILENCE", [] { return make_wav(1, 16, 22050, std::vector<uint8_t>(6000, 0)); }, {}, "raw0"},
      {"SILENT8", [] { return make_wav(2, 8, 11025, std::vector<uint8_t>(5000, 0x80)); }, {}, "raw0"},
      {"BLOCK6", [] { return tone(8, 1, 1000); }, forced([](audio_force& f) { f.block_log = 6; }), "block6"},
      {"BLOCK13", [] { return tone(8, 1, 9000); }, forced([](audio_force& f) { f.block_log = 13; }), "block13"},
      {"PART4", [] { return tone(16, 1, 1000); }, forced([](audio_force& f) { f.part_log = 4; }), "part4"},
      {"PART9", [] { return tone(16, 1, 3000); }, forced([](audio_force& f) { f.block_log = 12, f.part_log = 9; }),
       "part9"},
      {"EDGES16",
       [] {
         return make_wav(2, 16, 22050, pcm(16, 2, 1500, [](size_t i, int c) {
                           int v = (i / 3) % 2 ? 32767 : -32768;
                           return c ? -1 - v : v;
                         }));
       },
       forced([](audio_force& f) { f.mode = 1; }), "mode1"},
      {"EDGES16M",
       [] { return make_wav(1, 16, 22050, pcm(16, 1, 1500, [](size_t i, int) { return i % 2 ? 32767 : -32768; })); },
       {},
       "bits16"},
      {"EXTRA",
       [] {
         auto v = tone(8, 1, 1001);  // an odd data chunk: a pad byte
         auto w = make_wav(1, 8, 11025, std::vector<uint8_t>(v.begin() + 44, v.end() - 1), true);
         w.push_back(0x5A);  // and a stray byte after the chunks
         return w;
       },
       {},
       "suffix"},
  };
  for (const auto& r : rows) {
    std::vector<uint8_t> in = r.make();
    std::vector<uint8_t> out = cmptest::header_for(in, CMP_METHOD_AUDIO);
    audio_cost cost{};
    if (!audio_encode(in.data(), in.size(), r.force, &out, &cost)) {
      std::fprintf(stderr, "make_audio_known: %s is not a sound the method takes\n", r.name);
      return 1;
    }
    std::string path = std::string(argv[1]) + "/" + r.name + ".CMP";
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f || std::fwrite(out.data(), 1, out.size(), f) != out.size() || std::fclose(f) != 0) {
      std::fprintf(stderr, "make_audio_known: cannot write %s\n", path.c_str());
      return 1;
    }
    std::printf("{\"%s\", %zu, 0x%08Xu, \"%s\"},\n", r.name, in.size(), (unsigned)cmptest::crc_of(in), r.feature);
  }
  return 0;
}
