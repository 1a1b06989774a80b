// The packer's choice of method by modelled time on both PCs (cmp_choose),
// on rows of made-up candidates so that every rule shows on its own, and
// the table of methods the format, the packer and cmppack share.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cmp/encode.h"
#include "cmp/encode_methods.h"

namespace {

constexpr uint64_t BIG_BYTES = uint64_t(1) << 33;

struct choice_row {
  const char* name;
  std::vector<cmp_candidate> candidates;
  int chosen;  // index, -1: none
};

const choice_row CHOICES[] = {
    // 26,207 stored bytes read in 0.97 s and copied in 0.31 s; 4,000 bytes
    // of general read in 0.15 s and decoded in 0.69 s.
    {"smaller_and_faster_wins", {{CMP_METHOD_STORED, 26207, 900000}, {CMP_METHOD_GENERAL, 4000, 2000000}}, 1},
    // 1,014 bytes fewer save 0.038 s of reading, the decoding costs 0.57 s
    // more than the copy.
    {"smaller_but_slower_loses_to_stored",
     {{CMP_METHOD_STORED, 10014, 350000}, {CMP_METHOD_GENERAL, 9000, 2000000}},
     0},
    {"fastest_of_three_is_neither_smallest_nor_cheapest",
     {{CMP_METHOD_STORED, 120000, 4200000}, {CMP_METHOD_GENERAL, 30000, 5000000}, {CMP_METHOD_AUDIO, 20000, 12000000}},
     1},
    {"cheapest_decoding_wins_when_the_sizes_are_close",
     {{CMP_METHOD_STORED, 60000, 2100000}, {CMP_METHOD_GENERAL, 20100, 3000000}, {CMP_METHOD_AUDIO, 20000, 9000000}},
     1},
    // Tiny and smallest, but its cost model has no figure for it.
    {"unknown_estimate_is_never_chosen",
     {{CMP_METHOD_STORED, 30000, 1000000}, {CMP_METHOD_GENERAL, 100, CMP_COST_UNKNOWN}},
     0},
    // An estimate over what the choice allows is a broken cost model.
    {"estimate_over_the_limit_is_never_chosen",
     {{CMP_METHOD_STORED, BIG_BYTES, 1000000}, {CMP_METHOD_GENERAL, 100, CMP_MAX_ESTIMATE + 1}},
     0},
    {"estimate_at_the_limit_counts",
     {{CMP_METHOD_STORED, BIG_BYTES, 1000000}, {CMP_METHOD_GENERAL, 100, CMP_MAX_ESTIMATE}},
     1},
    // 5,022 bytes and 2,900,000 instructions take exactly as long on both
    // PCs together as 2,511 bytes and 3,271,200 (2,511 bytes weigh as
    // 371,200 instructions).
    {"tie_goes_to_stored", {{CMP_METHOD_STORED, 5022, 2900000}, {CMP_METHOD_GENERAL, 2511, 3271200}}, 0},
    {"tie_goes_to_the_lower_method_in_any_order",
     {{CMP_METHOD_AUDIO, 2511, 3271200}, {CMP_METHOD_GENERAL, 2511, 3271200}, {CMP_METHOD_STORED, 2512, 3271200}},
     1},
    {"one_instruction_less_breaks_the_tie",
     {{CMP_METHOD_STORED, 5022, 2900000}, {CMP_METHOD_GENERAL, 2511, 3271199}},
     1},
    // Quicker on the 486 and slower on the 386 than its rival, and quicker
    // on both together: 1,000 bytes fewer save 0.074 s of reading, the
    // 140,000 instructions more cost 0.048 s and 0.022 s.
    {"the_two_pcs_together_decide", {{CMP_METHOD_STORED, 11000, 100000}, {CMP_METHOD_GENERAL, 10000, 240000}}, 1},
    // 1,000 bytes fewer for 160,000 instructions more: 0.074 s against 0.055
    // and 0.025 s, slower on both together though the 486 alone would gain.
    {"quicker_on_one_pc_is_not_enough", {{CMP_METHOD_STORED, 11000, 100000}, {CMP_METHOD_GENERAL, 10000, 260000}}, 0},
    {"stored_counts_without_an_estimate", {{CMP_METHOD_STORED, 14, CMP_COST_UNKNOWN}}, 0},
    {"stored_with_a_wild_estimate_still_counts", {{CMP_METHOD_STORED, 14, CMP_MAX_ESTIMATE * 4}}, 0},
    {"a_method_past_the_table_is_never_chosen", {{CMP_METHOD_STORED, 30000, 1000000}, {CMP_METHOD_COUNT, 10, 10}}, 0},
    {"nothing_to_choose", {}, -1},
    {"only_unknown_estimates",
     {{CMP_METHOD_GENERAL, 10, CMP_COST_UNKNOWN}, {CMP_METHOD_AUDIO, 10, CMP_COST_UNKNOWN}},
     -1},
};

TEST(cmp_choice, least_modelled_time) {
  for (const choice_row& row : CHOICES) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(cmp_choose(row.candidates.data(), int(row.candidates.size())), row.chosen);
  }
}

// The time units are exact: 27,000 bytes are a second on each PC, two in
// all; 2,900,000 instructions a second on the 386 and 0.453 s on the 486.
TEST(cmp_choice, time_of_bytes_and_instructions) {
  struct row {
    const char* name;
    uint64_t bytes, instructions;
    double seconds;
  };
  const double BOTH = 1.0 / 2900000 + 1.0 / 6400000;
  const row rows[] = {
      {"a_second_of_floppy_on_each", CMP_FLOPPY_BYTES_PER_S, 0, 2.0},
      {"a_second_of_386", 0, CMP_386_INSTRUCTIONS_PER_S, 1.0 + 2.9 / 6.4},
      {"a_second_of_486", 0, CMP_486_INSTRUCTIONS_PER_S, 6.4 / 2.9 + 1.0},
      {"both", 2 * CMP_FLOPPY_BYTES_PER_S, 3 * CMP_386_INSTRUCTIONS_PER_S, 4.0 + 3 * (1.0 + 2.9 / 6.4)},
      {"velmora_stored", 26207, 920000, 2 * 26207.0 / 27000 + 920000 * BOTH},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.name);
    EXPECT_NEAR(cmp_modelled_seconds(r.bytes, r.instructions), r.seconds, 1e-12);
    // In units of 1 / (27,000 * 29 * 6,400,000) s.
    EXPECT_EQ(cmp_time_units(r.bytes, r.instructions), r.bytes * 2 * 29 * 6400000 + r.instructions * 27000 * 93);
  }
  // 2,511 bytes weigh as 371,200 instructions, 147.8 a byte, and no fewer.
  EXPECT_EQ(cmp_time_units(2511, 0), cmp_time_units(0, 371200));
  EXPECT_LT(cmp_time_units(2511, 0), cmp_time_units(0, 371201));
  EXPECT_NEAR(CMP_BYTE_WORTH, 2 * 2.9e6 * 6.4e6 / 9.3e6 / 27000, 1e-9);
  // The largest figures the choice takes stay clear of 64 bits.
  EXPECT_GT(cmp_time_units(BIG_BYTES, CMP_MAX_ESTIMATE), cmp_time_units(BIG_BYTES, 0));
  EXPECT_LT(double(BIG_BYTES) * 2 * 29 * 6400000 + double(CMP_MAX_ESTIMATE) * 27000 * 93, 18446744073709551615.0);
}

// Every row of cmp/methods.h has its number, name and encoder.
TEST(cmp_choice, method_table) {
  struct row {
    uint8_t method;
    const char* name;
  };
  const row rows[] = {{CMP_METHOD_STORED, "stored"}, {CMP_METHOD_GENERAL, "general"}, {CMP_METHOD_AUDIO, "audio"}};
  ASSERT_EQ(sizeof rows / sizeof rows[0], size_t(CMP_METHOD_COUNT));
  const std::vector<uint8_t> text(3000, 'a');
  for (const row& r : rows) {
    SCOPED_TRACE(r.name);
    ASSERT_NE(cmp_method_name(r.method), nullptr);
    EXPECT_EQ(std::string(cmp_method_name(r.method)), r.name);
    EXPECT_EQ(cmp_method_number(r.name), r.method);
    std::vector<uint8_t> out;
    uint64_t estimate = CMP_COST_UNKNOWN;
    const bool took = cmp_encode_method(text.data(), text.size(), r.method, 0, 0, &out, &estimate);
    EXPECT_EQ(took, r.method != CMP_METHOD_AUDIO);  // a WAV only
    if (took) {
      ASSERT_GE(out.size(), CMP_HEADER_SIZE);
      EXPECT_EQ(out[2], CMP_VERSION << 4 | r.method);
      EXPECT_NE(estimate, CMP_COST_UNKNOWN);
    }
  }
  EXPECT_EQ(cmp_method_name(CMP_METHOD_COUNT), nullptr);
  EXPECT_EQ(cmp_method_number("fastest"), -1);
  EXPECT_EQ(cmp_method_number(""), -1);
  EXPECT_EQ(cmp_method_number("Stored"), -1);
  std::vector<uint8_t> out;
  EXPECT_FALSE(cmp_encode_method(text.data(), text.size(), CMP_METHOD_COUNT, 0, 0, &out));
}

// Stored's cost model grows with the size and is what the packer reports.
TEST(cmp_choice, stored_estimate_is_its_cost_model) {
  for (size_t size : {size_t(0), size_t(1), size_t(1000), size_t(70000)}) {
    SCOPED_TRACE(size);
    const std::vector<uint8_t> data(size, 0x5A);
    std::vector<uint8_t> out;
    uint64_t estimate = CMP_COST_UNKNOWN;
    ASSERT_TRUE(cmp_encode_method(data.data(), data.size(), CMP_METHOD_STORED, 0, 0, &out, &estimate));
    EXPECT_EQ(out.size(), size + CMP_HEADER_SIZE);
    EXPECT_EQ(estimate, cmp_stored_estimate(size));
    EXPECT_LT(cmp_stored_estimate(size), cmp_stored_estimate(size + 1));
  }
}

}  // namespace
