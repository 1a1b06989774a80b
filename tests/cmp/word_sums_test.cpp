// The check's word sums against answers that do not come from
// cmp/word_sums.cpp: values worked out by hand (a Python one-liner of the
// definition), and the sums taken word by word as written here. The
// encoder and the decoder share the one routine, so a slip in it (a word
// of the loop dropped, a sum cut to 16 bits) would still pass every round
// trip. What the check promises over every change of its kinds is shown
// in cmp_check_test.cpp. This is the host's C++; the 386 builds' loop meets the
// known-answer files' checks (written by another program) in
// cmp.i386_path and on DOSBox.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "cmp/word_sums.h"
#include "tests/cmp/cmp_test_util.h"

namespace {

word_sums reference(const std::vector<uint8_t>& data) {
  uint64_t s1 = 0, s2 = 0;
  for (size_t i = 0; i < data.size(); i += 2) {
    const uint64_t word = data[i] | (i + 1 < data.size() ? data[i + 1] << 8 : 0);
    s1 = (s1 + word) & 0xFFFFFFFFu;
    s2 = (s2 + s1) & 0xFFFFFFFFu;
  }
  return {uint32_t(s1), uint32_t(s2)};
}

// In pieces of the given even sizes, cycled, the last piece what is left.
word_sums in_pieces(const std::vector<uint8_t>& data, const std::vector<uint16_t>& sizes) {
  word_sums s = WORD_SUMS_INIT;
  size_t at = 0;
  for (size_t k = 0; at < data.size(); k++) {
    const size_t n = std::min<size_t>(sizes[k % sizes.size()], data.size() - at);
    word_sums_update(&s, data.data() + at, uint16_t(n));
    at += n;
  }
  return s;
}

word_sums whole(const std::vector<uint8_t>& data) {
  word_sums s = WORD_SUMS_INIT;
  word_sums_add(&s, data.data(), uint32_t(data.size()));
  return s;
}

TEST(WordSums, KnownAnswers) {
  struct row {
    const char* name;
    std::vector<uint8_t> data;
    uint32_t sum1, sum2;
  };
  const row rows[] = {
      {"abcde", {'a', 'b', 'c', 'd', 'e'}, 0x0000C729u, 0x0001F04Eu},
      {"abcdef", {'a', 'b', 'c', 'd', 'e', 'f'}, 0x00012D29u, 0x0002564Eu},
      {"abcdefgh", {'a', 'b', 'c', 'd', 'e', 'f', 'g', 'h'}, 0x00019590u, 0x0003EBDEu},
      {"empty", {}, 0, 0},
      // 65536 words of FFFFh: sum1 passes 2^32 and must wrap, not saturate
      // or fold as a modulus of 65535 would.
      {"FFh x 131072", std::vector<uint8_t>(131072, 0xFF), 0xFFFF0000u, 0xFFFF8000u},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.name);
    const word_sums s = whole(r.data);
    EXPECT_EQ(s.sum1, r.sum1);
    EXPECT_EQ(s.sum2, r.sum2);
  }
}

// Every length up to a few passes of the unrolled loop, odd ones with their
// last byte alone; then long runs, whole and cut.
TEST(WordSums, MatchesTheSumsWordByWord) {
  const std::vector<uint8_t> pattern = cmptest::random_bytes(80, 7);
  for (size_t n = 0; n <= pattern.size(); n++) {
    SCOPED_TRACE(n);
    const std::vector<uint8_t> v(pattern.begin(), pattern.begin() + n);
    EXPECT_EQ(in_pieces(v, {0xFFFE}), reference(v));
  }
  const std::vector<uint8_t> inputs[] = {cmptest::random_bytes(70001, 3), std::vector<uint8_t>(65535, 0xFF),
                                         std::vector<uint8_t>(1024, 0)};
  for (const auto& v : inputs) {
    SCOPED_TRACE(v.size());
    const word_sums want = reference(v);
    EXPECT_EQ(whole(v), want);
    EXPECT_EQ(in_pieces(v, {1024}), want);
    EXPECT_EQ(in_pieces(v, {2, 510, 18, 4096, 6}), want);
  }
}

// Two changed words cancel only 2^17 words apart: the nearest pair that
// passes, and one word nearer, which must not.
TEST(WordSums, TwoWordsCancelOnlyFarApart) {
  const size_t far = size_t(1) << 18;  // bytes: 2^17 words
  std::vector<uint8_t> block(far + 4, 0);
  block[1] = 0x80;  // 8000h at word 0
  const word_sums good = whole(block);
  std::vector<uint8_t> bad = block;
  bad[1] = 0;           // word 0 down by 8000h
  bad[far + 1] = 0x80;  // the word 2^17 words on up by 8000h
  EXPECT_EQ(whole(bad), good) << "the documented limit is not where the sums say";
  bad[far + 1] = 0;
  bad[far - 1] = 0x80;  // one word nearer
  EXPECT_NE(whole(bad), good);
}

}  // namespace
