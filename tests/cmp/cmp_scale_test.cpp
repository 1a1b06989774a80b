// The encoders at scale and at their limits: every method on every shape of
// tools/shapes/shapes.h at 1 MB, a match at exactly the window's reach behind
// nearer decoys, and each encoder's price of a symbol held to the bits it
// writes for it (the audio and general methods', and imagepack's for the
// packed programs).
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "cmp/encode.h"
#include "cmp/encode_audio.h"
#include "cmp/encode_lz.h"
#include "cmp/lz_codes.h"
#include "tests/cmp/cmp_test_util.h"
#include "tests/cmp/lz_streams.h"
#include "tools/imagepack/image_lz.h"
#include "tools/shapes/shapes.h"

using namespace cmptest;

namespace {

const size_t MEGABYTE = 1 << 20;

// Bytes with no repeat in them (the tests' random_bytes come from one
// short generator, whose streams from two seeds may overlap).
std::vector<uint8_t> noise(size_t n, uint32_t seed) {
  std::mt19937 g(seed);
  std::vector<uint8_t> v(n);
  for (auto& b : v)
    b = (uint8_t)(g() >> 24);
  return v;
}

// Each method that takes the shape gives it back whole; a long repeat
// (zeros, the pattern) packs to a few bytes a 4 KB match, as it must when
// the encoder takes such matches whole.
TEST(cmp_scale, every_method_every_shape_at_1mb) {
  for (int i = 0; i < SHAPE_COUNT; i++) {
    const shape& sh = SHAPES[i];
    SCOPED_TRACE(sh.name);
    const std::vector<uint8_t> input = make_shape(sh, MEGABYTE);
    ASSERT_EQ(input.size(), MEGABYTE);
    for (uint8_t method = 0; method < CMP_METHOD_COUNT; method++) {
      SCOPED_TRACE(cmp_method_name(method));
      std::vector<uint8_t> packed;
      uint64_t cost = CMP_COST_UNKNOWN;
      const bool took = cmp_encode_method(input.data(), input.size(), method, 0, 0, &packed, &cost);
      ASSERT_EQ(took, method != CMP_METHOD_AUDIO || sh.channels != 0);
      if (!took)
        continue;
      EXPECT_NE(cost, CMP_COST_UNKNOWN);
      std::vector<uint8_t> out;
      ASSERT_EQ(decode(packed, &out), CMP_OK);
      ASSERT_TRUE(out == input);
      if (method == CMP_METHOD_GENERAL && (std::string(sh.name) == "zeros" || std::string(sh.name) == "pattern16"))
        EXPECT_LT(packed.size(), 1000u);
    }
  }
}

// Matches reach back across the segments the file is parsed in, but never
// past the one they start in; a segment's end must leave the match finder
// as sound as the file's would (it once took the few bytes left there for
// a match as good as equal, and later segments trusted its order): every
// shape through many short segments of odd sizes, expanded whole.
TEST(cmp_scale, segment_ends_leave_the_matches_sound) {
  for (int i = 0; i < SHAPE_COUNT; i++) {
    const shape& sh = SHAPES[i];
    const std::vector<uint8_t> input = make_shape(sh, 300000);
    for (uint32_t segment : {4096u, 1000u, 77777u}) {
      SCOPED_TRACE(std::string(sh.name) + " in segments of " + std::to_string(segment));
      std::vector<uint8_t> packed = header_for(input, CMP_METHOD_GENERAL);
      lz_work work;
      cmp_encode_lz_segmented(input.data(), input.size(), &packed, &work, CMP_BYTE_WORTH, segment);
      std::vector<uint8_t> out;
      ASSERT_EQ(decode(packed, &out), CMP_OK);
      ASSERT_TRUE(out == input);
    }
  }
}

// A block of 600 random bytes, and again `distance` later; between them
// random bytes and, nearer the second copy, decoys: its first 3 to 40
// bytes and then another, and each pair of its bytes with a third that
// differs (so that the nearest two-byte match of every position is near,
// and only the search of longer ones can reach the first copy). The one
// long match reaches exactly `distance` back: at the window's 65,536 the
// encoder must take it (the block then costs a few bytes), one further it
// must not (the stream stays sound).
TEST(cmp_scale, match_at_the_window_limit) {
  struct row {
    const char* name;
    uint32_t distance;
    bool found;
  };
  const row rows[] = {{"one_inside", LZ_WINDOW - 1, true},
                      {"exactly_the_window", LZ_WINDOW, true},
                      {"one_beyond", LZ_WINDOW + 1, false}};
  const size_t BLOCK = 600, AT = 1000;
  for (const row& r : rows) {
    SCOPED_TRACE(r.name);
    std::vector<uint8_t> data = noise(AT + r.distance + BLOCK + 500, 31);
    const std::vector<uint8_t> block = noise(BLOCK, 32);
    std::copy(block.begin(), block.end(), data.begin() + AT);
    // Nothing after the first copy but the decoys may begin like it.
    for (size_t at = AT + BLOCK; at + 2 < data.size(); at++)
      if (data[at] == block[0] && data[at + 1] == block[1])
        data[at + 1] ^= 0x55;
    for (size_t k = 0; k + 2 < BLOCK; k++) {
      const size_t at = AT + r.distance - 58000 + 3 * k;
      data[at] = block[k];
      data[at + 1] = block[k + 1];
      data[at + 2] = (uint8_t)(block[k + 2] ^ 0x80);
    }
    for (int d = 0; d < 60; d++) {
      const size_t at = AT + r.distance - 200 - d * 900;
      const size_t keep = 3 + d % 38;
      std::copy(block.begin(), block.begin() + keep, data.begin() + at);
      data[at + keep] = (uint8_t)(block[keep] + 1);
    }
    std::vector<uint8_t> without = data;
    std::copy(block.begin(), block.end(), data.begin() + AT + r.distance);
    std::vector<uint8_t> packed, packed_without;
    uint64_t cost;
    ASSERT_TRUE(cmp_encode_method(data.data(), data.size(), CMP_METHOD_GENERAL, 0, 0, &packed, &cost));
    ASSERT_TRUE(cmp_encode_method(without.data(), without.size(), CMP_METHOD_GENERAL, 0, 0, &packed_without, &cost));
    std::vector<uint8_t> out;
    ASSERT_EQ(decode(packed, &out), CMP_OK);
    ASSERT_TRUE(out == data);
    // Found, the second copy costs less than a tenth of its bytes over
    // the same file with random bytes in its place; not found, as much.
    const long saved = (long)packed_without.size() - (long)packed.size();
    if (r.found)
      EXPECT_GT(saved, (long)(BLOCK * 9 / 10));
    else
      EXPECT_LT(saved, (long)(BLOCK / 10));
  }
}

// The audio encoder's price of a partition, from the sums it plans with,
// is the bits it writes: rows of residuals and parameters, Rice and raw.
TEST(cmp_scale, audio_partition_price_is_what_is_written) {
  struct row {
    const char* name;
    std::vector<int32_t> residuals;
    bool raw;
    int value;  // Rice parameter or raw width
  };
  std::vector<int32_t> wide;
  for (int i = 0; i < 64; i++)
    wide.push_back((i * 7919) % 60000 - 30000);
  const row rows[] = {
      {"zeros_k0", std::vector<int32_t>(16, 0), false, 0},
      {"small_k0", {0, 1, -1, 2, -2, 3, -3, 4}, false, 0},
      {"small_k2", {0, 1, -1, 2, -2, 3, -3, 4}, false, 2},
      {"wide_k9", wide, false, 9},
      {"wide_k14", wide, false, 14},
      {"wide_k20", wide, false, 20},
      {"one_large_k3", {1, 2, 100000, -3}, false, 3},
      {"raw_17", wide, true, 17},
      {"raw_24", wide, true, 24},
      {"raw_zero_width", std::vector<int32_t>(32, 0), true, 0},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.name);
    const size_t m = r.residuals.size();
    uint64_t price;
    if (r.raw) {
      price = audio_raw_bits(m, r.value);
    } else {
      uint64_t sum = 0;
      for (int32_t v : r.residuals)
        sum += (((uint32_t)v << 1) ^ (uint32_t)(v >> 31)) >> r.value;
      price = audio_rice_bits(sum, m, r.value);
    }
    EXPECT_EQ(price, audio_partition_written_bits(r.residuals.data(), m, r.raw, r.value));
  }
}

// The packed programs' image coder prices a new distance by the bits of
// its high byte's gamma and its low byte: every distance it can write.
TEST(cmp_scale, image_distance_price_is_what_is_written) {
  for (unsigned d = 1; d <= imagelz::DISTANCE_MAX; d++)
    if (imagelz::distance_priced_bits(d) != imagelz::distance_written_bits(d))
      FAIL() << "distance " << d << ": priced " << imagelz::distance_priced_bits(d) << " bits, written "
             << imagelz::distance_written_bits(d);
}

// The general encoder's estimate of a block's bits (what it chooses
// blocks and code lengths by) and the parse's prices of its symbols
// (what it chooses matches by) against the bits it writes: rows of
// symbols of every kind, every length and distance slot's extra bits.
TEST(cmp_scale, general_prices_are_what_is_written) {
  using namespace lztest;
  struct row {
    const char* name;
    std::vector<lz_op> ops;
  };
  std::vector<lz_op> text_ops;
  for (int i = 0; i < 300; i++)
    text_ops.push_back(literal((uint8_t)("the sound of the help file "[i % 27])));
  std::vector<lz_op> slots = text_ops;
  for (uint32_t len : {2u, 3u, 15u, 16u, 23u, 24u, 48u, 49u, 200u, 1000u, 4097u})
    slots.push_back(match((uint16_t)len, 27));
  std::vector<lz_op> distances = text_ops;
  for (uint32_t dist : {1u, 16u, 17u, 24u, 100u, 270u})
    distances.push_back(match(5, dist));
  std::vector<lz_op> reps = distances;
  for (uint8_t k = 0; k < LZ_REPEATS; k++)
    reps.push_back(rep(k, (uint16_t)(4 + k * 30)));
  const row rows[] = {
      {"literals", text_ops}, {"length_slots", slots}, {"distance_slots", distances}, {"repeats", reps}};
  for (const row& r : rows) {
    SCOPED_TRACE(r.name);
    const lz_bits b = lz_bit_account(r.ops);
    EXPECT_EQ(b.estimated, b.written);
    EXPECT_NEAR(b.header + b.priced, (double)b.written, 0.01 * (double)r.ops.size());
  }
}

}  // namespace
