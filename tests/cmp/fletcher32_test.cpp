// Fletcher-32 against answers that do not come from cmp/fletcher32.cpp: the
// published check values, and the sums taken modulo 65535 word by word as
// written here. The encoder and the decoder share the one routine, so a
// slip in it (a word of the loop dropped, a fold that lets a sum pass
// 2^32) would still pass every round trip. This is the host's C++; the
// 386 builds' loop meets the known-answer files' checks (written by
// another program) in cmp.i386_path and on DOSBox.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "cmp/fletcher32.h"

namespace {

uint32_t reference(const std::vector<uint8_t>& data) {
  uint32_t s1 = 0, s2 = 0;
  for (size_t i = 0; i < data.size(); i += 2) {
    const uint32_t word = data[i] | (i + 1 < data.size() ? data[i + 1] << 8 : 0);
    s1 = (s1 + word) % 65535;
    s2 = (s2 + s1) % 65535;
  }
  return s2 << 16 | s1;
}

// In pieces of the given even sizes, cycled, the last piece what is left.
uint32_t in_pieces(const std::vector<uint8_t>& data, const std::vector<uint16_t>& sizes) {
  fletcher32 f = FLETCHER32_INIT;
  size_t at = 0;
  for (size_t k = 0; at < data.size(); k++) {
    const size_t n = std::min<size_t>(sizes[k % sizes.size()], data.size() - at);
    fletcher32_update(&f, data.data() + at, uint16_t(n));
    at += n;
  }
  return fletcher32_value(f);
}

std::vector<uint8_t> noise(size_t n, uint32_t seed) {
  std::vector<uint8_t> v(n);
  for (auto& b : v) {
    seed = seed * 1103515245u + 12345u;
    b = uint8_t(seed >> 16);
  }
  return v;
}

TEST(Fletcher32, KnownAnswers) {
  struct row {
    const char* text;
    uint32_t check;
  };
  const row rows[] = {{"abcde", 0xF04FC729u}, {"abcdef", 0x56502D2Au}, {"abcdefgh", 0xEBE19591u}, {"", 0}};
  for (const row& r : rows) {
    SCOPED_TRACE(r.text);
    const std::vector<uint8_t> v(r.text, r.text + std::strlen(r.text));
    EXPECT_EQ(in_pieces(v, {0xFFFE}), r.check);
  }
}

// Every length up to a few passes of the unrolled loop, odd ones with their
// last byte alone; then long runs, whole and cut, of noise and of FFh
// bytes, whose sums grow fastest between folds.
TEST(Fletcher32, MatchesTheSumsWordByWord) {
  const std::vector<uint8_t> pattern = noise(80, 7);
  for (size_t n = 0; n <= pattern.size(); n++) {
    SCOPED_TRACE(n);
    const std::vector<uint8_t> v(pattern.begin(), pattern.begin() + n);
    EXPECT_EQ(in_pieces(v, {0xFFFE}), reference(v));
  }
  const std::vector<uint8_t> inputs[] = {noise(70001, 3), std::vector<uint8_t>(65535, 0xFF),
                                         std::vector<uint8_t>(1024, 0)};
  for (const auto& v : inputs) {
    SCOPED_TRACE(v.size());
    const uint32_t want = reference(v);
    EXPECT_EQ(in_pieces(v, {0xFFFE}), want);
    EXPECT_EQ(in_pieces(v, {1024}), want);
    EXPECT_EQ(in_pieces(v, {2, 510, 18, 4096, 6}), want);
  }
}

}  // namespace
