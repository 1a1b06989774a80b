// Inputs of every shape the packer must scale on (tools/shapes/shapes.h).
#include "tools/shapes/shapes.h"

#include <cmath>
#include <cstring>
#include <random>

#include "tools/shapes/wav.h"

namespace cmptest {

const shape SHAPES[] = {
    {"zeros", 0, 0},       {"pattern16", 0, 0},     {"text", 0, 0},          {"noise", 0, 0},
    {"sound8_mono", 1, 8}, {"sound8_stereo", 2, 8}, {"sound16_mono", 1, 16}, {"sound16_stereo", 2, 16},
};
const int SHAPE_COUNT = sizeof SHAPES / sizeof SHAPES[0];

namespace {

// One generator for all the shapes (the tests' random_bytes repeats
// itself every 64 KB, which would make noise a match of the window).
struct generator {
  std::mt19937 g;
  explicit generator(uint32_t seed) : g(seed) {}
  uint32_t operator()() { return (uint32_t)g(); }
};

// Words of a vocabulary of 4,000, drawn with the frequencies of a natural
// language (the n-th word about 1/n as often as the first), in lines of
// about 70 characters ending in CR LF: matches of every length at every
// distance, as in a manual, without the long repeats a copy would give.
std::vector<uint8_t> text(size_t size) {
  const int WORDS = 4000;
  std::vector<std::vector<uint8_t>> words(WORDS);
  generator next(11);
  for (auto& w : words) {
    size_t len = 1 + next() % 9;
    for (size_t i = 0; i < len; i++)
      w.push_back((uint8_t)("etaoinshrdlucmfwypvbgkqjxz"[next() % 26]));
  }
  std::vector<uint8_t> v;
  v.reserve(size + 16);
  size_t line = 0;
  while (v.size() < size) {
    // 1/n frequencies: n = WORDS^u for u uniform in [0, 1).
    double u = (next() & 0xFFFFFF) / 16777216.0;
    const std::vector<uint8_t>& w = words[(size_t)std::pow((double)WORDS, u) - 1];
    v.insert(v.end(), w.begin(), w.end());
    line += w.size() + 1;
    if (line > 70) {
      v.push_back('\r');
      v.push_back('\n');
      line = 0;
    } else {
      v.push_back(next() % 12 == 0 ? ',' : ' ');
    }
  }
  v.resize(size);
  return v;
}

// A voice-like sound: harmonics of a pitch that glides, under an envelope
// of syllables with pauses between them, and a little noise.
std::vector<uint8_t> sound(int channels, int bits, size_t size) {
  const int RATE = 22050;
  const size_t header = make_wav(channels, bits, RATE, {}).size();
  const size_t frame = (size_t)channels * bits / 8;
  // Whole frames (a peer such as flac refuses a part of one); the bytes
  // left over follow the data chunk as zeros.
  const size_t frames = size > header ? (size - header) / frame : 0;
  std::vector<uint8_t> pcm;
  pcm.reserve(frames * frame);
  generator next(5);
  double phase = 0;
  for (size_t i = 0; i < frames; i++) {
    const double t = (double)i / RATE;
    const double pitch = 140 + 40 * std::sin(t * 1.7) + 15 * std::sin(t * 5.3);
    phase += 2 * M_PI * pitch / RATE;
    const double syllable = std::fmod(t, 0.31) / 0.31;
    const double envelope = syllable < 0.8 ? std::sin(M_PI * syllable / 0.8) : 0;
    double x = 0;
    for (int h = 1; h <= 6; h++)
      x += std::sin(h * phase + h) / (h * h);
    for (int c = 0; c < channels; c++) {
      double y = envelope * (0.5 + 0.1 * c) * x + ((int)(next() % 200) - 100) / 40000.0;
      y = std::fmax(-1, std::fmin(1, y));
      if (bits == 8) {
        pcm.push_back((uint8_t)(128 + (int)std::lround(y * 120)));
      } else {
        const int v = (int)std::lround(y * 30000);
        pcm.push_back((uint8_t)(v & 0xFF));
        pcm.push_back((uint8_t)((v >> 8) & 0xFF));
      }
    }
  }
  std::vector<uint8_t> v = make_wav(channels, bits, RATE, pcm);
  v.resize(size, 0);
  return v;
}

}  // namespace

std::vector<uint8_t> make_shape(const shape& s, size_t size) {
  if (s.channels)
    return sound(s.channels, s.bits, size);
  if (std::strcmp(s.name, "zeros") == 0)
    return std::vector<uint8_t>(size, 0);
  if (std::strcmp(s.name, "pattern16") == 0) {
    std::vector<uint8_t> v(size);
    for (size_t i = 0; i < size; i++)
      v[i] = (uint8_t)("Velmora sounds\r\n"[i % 16]);
    return v;
  }
  if (std::strcmp(s.name, "text") == 0)
    return text(size);
  std::vector<uint8_t> v(size);
  generator next(17);
  for (auto& b : v)
    b = (uint8_t)(next() >> 24);
  return v;
}

}  // namespace cmptest
