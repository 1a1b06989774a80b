// The general method (LZ77 + range coder) at its limits: the window's edge,
// every length and distance class, symbols no encoder makes (distances
// before the first byte, lengths past the end), and the packer's choice by
// modelled time. Run under ASan/UBSan too (cmp_tests_asan), where a read outside
// the window or a write past a buffer shows.
#include <gtest/gtest.h>

#include "cmp/crc32.h"
#include "cmp/encode.h"
#include "cmp/encode_methods.h"
#include "cmp/model_lz.h"
#include "tests/cmp/cmp_test_util.h"

using namespace cmptest;

namespace {

std::vector<uint8_t> pack_general(const std::vector<uint8_t>& in) {
  std::vector<uint8_t> out;
  EXPECT_TRUE(cmp_encode_method(in.data(), in.size(), CMP_METHOD_GENERAL, 0, 0, &out));
  return out;
}

void expect_round_trip(const std::vector<uint8_t>& in, const std::vector<uint8_t>& packed) {
  std::vector<uint8_t> out;
  ASSERT_EQ(decode(packed, &out), CMP_OK);
  ASSERT_EQ(out, in);
}

// Random bytes with the first `len` bytes repeated `dist` bytes later.
std::vector<uint8_t> repeat_at(uint32_t dist, uint32_t len) {
  std::vector<uint8_t> v = random_bytes(dist + len, 77);
  for (uint32_t i = 0; i < len; i++)
    v[dist + i] = v[i];
  return v;
}

// A match reaches back exactly the window's 65,536 bytes, never one more:
// 400 repeated bytes cost next to nothing at that distance and all their
// bytes one further.
TEST(cmp_lz, matches_reach_back_exactly_the_window) {
  auto at_window = repeat_at(LZ_WINDOW, 400);
  auto past_window = repeat_at(LZ_WINDOW + 1, 400);
  auto a = pack_general(at_window), b = pack_general(past_window);
  expect_round_trip(at_window, a);
  expect_round_trip(past_window, b);
  EXPECT_LT(a.size() + 350, b.size());
}

// Matches of every length 2..273 and longer, from every distance slot,
// overlapping ones (distance below length) included, and literals between.
TEST(cmp_lz, every_length_and_distance_class) {
  std::vector<uint8_t> v = random_bytes(70000, 5);
  uint32_t s = 11;
  std::vector<uint32_t> distances;
  for (uint32_t d = 1; d <= LZ_WINDOW; d = d < 16 ? d + 1 : d + d / 3)
    distances.push_back(d);
  distances.push_back(LZ_WINDOW);
  size_t pos = 70000;
  unsigned len = 2;
  for (int round = 0; round < 3; round++)
    for (uint32_t d : distances) {
      s = s * 1664525u + 1013904223u;
      for (unsigned i = 0; i < 1 + (s >> 28); i++)
        v.push_back((uint8_t)(s >> (8 + i)));  // literals
      pos = v.size();
      for (unsigned i = 0; i < len; i++)
        v.push_back(v[pos - d + i]);
      len = len >= LZ_MAX_MATCH + 30 ? 2 : len + 7;
    }
  auto packed = pack_general(v);
  expect_round_trip(v, packed);
  EXPECT_LT(packed.size(), 70000u + 20000u);
}

std::vector<uint8_t> with_header(const std::vector<uint8_t>& original, const std::vector<uint8_t>& body) {
  cmp_header h{CMP_VERSION, CMP_METHOD_GENERAL, (uint32_t)original.size(), 0, 0, 0};
  crc32_init();
  uint32_t crc = CRC32_INIT;
  for (uint8_t b : original)
    crc = crc32_byte(crc, b);
  h.crc32 = crc ^ 0xFFFFFFFFu;
  std::vector<uint8_t> v(CMP_HEADER_SIZE);
  cmp_write_header(h, v.data());
  v.insert(v.end(), body.begin(), body.end());
  return v;
}

lz_op literal(uint8_t b) {
  lz_op o{};
  o.kind = LZ_LITERAL;
  o.byte = b;
  return o;
}
lz_op match(uint16_t len, uint32_t dist) {
  lz_op o{};
  o.kind = LZ_MATCH;
  o.len = len;
  o.dist = dist;
  return o;
}
lz_op rep(uint8_t index, uint16_t len) {
  lz_op o{};
  o.kind = index == 0xFF ? LZ_SHORT_REP : LZ_REP;
  o.rep_index = index == 0xFF ? 0 : index;
  o.len = index == 0xFF ? 1 : len;
  return o;
}

struct crafted_case {
  const char* name;
  std::vector<uint8_t> original;  // what the header promises
  std::vector<lz_op> ops;
  cmp_result want;
};

// Symbols an encoder never makes are refused as corrupt before a byte is
// read from outside what was written or written past the promised length;
// the sound edge cases next to them decode.
TEST(cmp_lz, crafted_symbols) {
  const crafted_case rows[] = {
      {"match_back_to_the_first_byte",
       {'a', 'b', 'c', 'a', 'b', 'c'},
       {literal('a'), literal('b'), literal('c'), match(3, 3)},
       CMP_OK},
      {"overlapping_match", {'a', 'a', 'a', 'a', 'a'}, {literal('a'), match(4, 1)}, CMP_OK},
      {"match_before_the_first_byte",
       {'a', 'b', 'c', 'a', 'b', 'c'},
       {literal('a'), literal('b'), literal('c'), match(3, 4)},
       CMP_CORRUPT},
      {"match_at_the_start", {'a', 'a'}, {match(2, 1)}, CMP_CORRUPT},
      {"far_match_at_the_start", {'a', 'a'}, {match(2, LZ_WINDOW)}, CMP_CORRUPT},
      {"repeat_at_the_start", {'a', 'a'}, {rep(0, 2)}, CMP_CORRUPT},
      {"short_repeat_at_the_start", {'a'}, {rep(0xFF, 1)}, CMP_CORRUPT},
      {"third_repeat_at_the_start", {'a', 'a'}, {rep(3, 2)}, CMP_CORRUPT},
      {"match_past_the_length", {'a', 'a', 'a'}, {literal('a'), match(3, 1)}, CMP_CORRUPT},
      {"longest_match_past_the_length", {'a', 'a', 'a'}, {literal('a'), match(LZ_MAX_MATCH, 1)}, CMP_CORRUPT},
      {"repeats_and_short_repeat",
       {'a', 'b', 'a', 'b', 'a', 'b', 'b', 'b', 'b', 'a'},
       {literal('a'), literal('b'), match(2, 2), rep(0, 2), literal('b'), rep(0xFF, 1), match(2, 7)},
       CMP_OK},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    std::vector<uint8_t> body;
    cmp_encode_lz_ops(row.original.data(), row.ops, 3, 5 << 4, &body);
    std::vector<uint8_t> out;
    EXPECT_EQ(decode(with_header(row.original, body), &out), row.want);
    EXPECT_LE(out.size(), row.original.size());
    if (row.want == CMP_OK)
      EXPECT_EQ(out, row.original);
  }
}

// A file the general method shrinks but expands too slowly for what it
// saves on the floppy (16-bit noise without a RIFF header: nearly every
// byte a literal) goes out stored; a text goes out with the general method.
TEST(cmp_lz, packer_chooses_by_modelled_time) {
  std::vector<uint8_t> noise;
  int32_t x = 0;
  uint32_t s = 3;
  for (int i = 0; i < 30000; i++) {
    s = s * 1664525u + 1013904223u;
    x += (int32_t)(s >> 24) - 128;
    x -= x >> 4;
    noise.push_back((uint8_t)x);
    noise.push_back((uint8_t)(x >> 8));
  }
  std::vector<uint8_t> general, stored, best;
  uint64_t general_cost = 0, stored_cost = 0, best_cost = 0;
  ASSERT_TRUE(cmp_encode_method(noise.data(), noise.size(), CMP_METHOD_GENERAL, 0, 0, &general, &general_cost));
  ASSERT_TRUE(cmp_encode_method(noise.data(), noise.size(), CMP_METHOD_STORED, 0, 0, &stored, &stored_cost));
  ASSERT_TRUE(cmp_encode_best(noise.data(), noise.size(), 0, 0, &best, &best_cost));
  EXPECT_LT(general.size(), noise.size());
  EXPECT_GT(cmp_time_units(general.size(), general_cost), cmp_time_units(stored.size(), stored_cost));
  EXPECT_EQ(method_of(best), CMP_METHOD_STORED);
  EXPECT_EQ(best_cost, stored_cost);

  auto help = read_file(std::string(CMP_PACKAGE_DIR) + "/VELMORA.HLP");
  ASSERT_GT(help.size(), 10000u);
  ASSERT_TRUE(cmp_encode_method(help.data(), help.size(), CMP_METHOD_STORED, 0, 0, &stored, &stored_cost));
  ASSERT_TRUE(cmp_encode_best(help.data(), help.size(), 0, 0, &best, &best_cost));
  EXPECT_EQ(method_of(best), CMP_METHOD_GENERAL);
  EXPECT_LT(cmp_time_units(best.size(), best_cost), cmp_time_units(stored.size(), stored_cost));
}

// The decoder fuzz target starts from these (tests/fuzz/make_cmp_seeds.py
// makes them): each must be a file this decoder takes whole (a seed refused
// at its header reaches nothing), with the general method's seeds at both
// rates.
TEST(cmp_lz, fuzz_seeds_are_current_files) {
  struct row {
    const char* name;
    int rate;  // the general method's, 0: another method
  };
  const row rows[] = {{"general_text.cmp", 4},  {"general_help.cmp", 5},   {"general_large.cmp", 5},
                      {"audio_wave.cmp", 0},    {"audio_stereo8.cmp", 0}, {"audio_stereo16.cmp", 0},
                      {"stored_text.cmp", 0},   {"empty.cmp", 0}};
  for (const auto& r : rows) {
    SCOPED_TRACE(r.name);
    auto seed = read_file(std::string(CMP_FUZZ_SEEDS) + "/" + r.name);
    ASSERT_GE(seed.size(), (size_t)CMP_HEADER_SIZE);
    std::vector<uint8_t> out;
    EXPECT_EQ(decode(seed, &out), CMP_OK);
    if (r.rate) {
      ASSERT_EQ(method_of(seed), CMP_METHOD_GENERAL);
      EXPECT_EQ(seed[CMP_HEADER_SIZE + 1] >> 4, r.rate);
    }
  }
}

}  // namespace
