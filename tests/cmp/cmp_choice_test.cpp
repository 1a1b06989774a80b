// The packer's choice of method by modelled time on the 386 (cmp_choose),
// on rows of made-up candidates so that every rule shows on its own, and
// the table of methods the format, the packer and cmppack share.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cmp/encode.h"
#include "cmp/encode_methods.h"

namespace {

constexpr uint64_t BIG_BYTES = uint64_t(1) << 39;

struct choice_row {
  const char* name;
  std::vector<cmp_candidate> candidates;
  int chosen;  // index, -1: none
};

const choice_row CHOICES[] = {
    // 26,207 stored bytes read in 0.97 s and copied in 0.31 s; 4,000 bytes
    // of general read in 0.15 s and decoded in 0.69 s.
    {"smaller_and_faster_wins",
     {{CMP_METHOD_STORED, 26207, 900000}, {CMP_METHOD_GENERAL, 4000, 2000000}},
     1},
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
    // 54 bytes and 2,900,000 instructions take exactly as long as 27 bytes
    // and 2,902,900.
    {"tie_goes_to_stored", {{CMP_METHOD_STORED, 54, 2900000}, {CMP_METHOD_GENERAL, 27, 2902900}}, 0},
    {"tie_goes_to_the_lower_method_in_any_order",
     {{CMP_METHOD_AUDIO, 27, 2902900}, {CMP_METHOD_GENERAL, 27, 2902900}, {CMP_METHOD_STORED, 28, 2902900}},
     1},
    {"one_instruction_less_breaks_the_tie",
     {{CMP_METHOD_STORED, 54, 2900000}, {CMP_METHOD_GENERAL, 27, 2902899}},
     1},
    {"stored_counts_without_an_estimate", {{CMP_METHOD_STORED, 14, CMP_COST_UNKNOWN}}, 0},
    {"stored_with_a_wild_estimate_still_counts", {{CMP_METHOD_STORED, 14, CMP_MAX_ESTIMATE * 4}}, 0},
    {"a_method_past_the_table_is_never_chosen",
     {{CMP_METHOD_STORED, 30000, 1000000}, {CMP_METHOD_COUNT, 10, 10}},
     0},
    {"nothing_to_choose", {}, -1},
    {"only_unknown_estimates", {{CMP_METHOD_GENERAL, 10, CMP_COST_UNKNOWN}, {CMP_METHOD_AUDIO, 10, CMP_COST_UNKNOWN}}, -1},
};

TEST(cmp_choice, least_modelled_time) {
  for (const choice_row& row : CHOICES) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(cmp_choose(row.candidates.data(), int(row.candidates.size())), row.chosen);
  }
}

// The time units are exact: 27,000 bytes and 2,900,000 instructions are a
// second each.
TEST(cmp_choice, time_of_bytes_and_instructions) {
  struct row {
    const char* name;
    uint64_t bytes, instructions;
    double seconds;
  };
  const row rows[] = {
      {"a_second_of_floppy", CMP_FLOPPY_BYTES_PER_S, 0, 1.0},
      {"a_second_of_386", 0, CMP_386_INSTRUCTIONS_PER_S, 1.0},
      {"both", 2 * CMP_FLOPPY_BYTES_PER_S, 3 * CMP_386_INSTRUCTIONS_PER_S, 5.0},
      {"velmora_stored", 26207, 920000, 26207.0 / 27000 + 920000.0 / 2900000},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.name);
    EXPECT_DOUBLE_EQ(cmp_modelled_seconds(r.bytes, r.instructions), r.seconds);
    EXPECT_EQ(cmp_time_units(r.bytes, r.instructions),
              r.bytes * CMP_386_INSTRUCTIONS_PER_S + r.instructions * CMP_FLOPPY_BYTES_PER_S);
  }
  EXPECT_EQ(cmp_time_units(CMP_FLOPPY_BYTES_PER_S, 0), cmp_time_units(0, CMP_386_INSTRUCTIONS_PER_S));
  // The largest figures the choice takes stay clear of 64 bits.
  EXPECT_GT(cmp_time_units(BIG_BYTES, CMP_MAX_ESTIMATE), cmp_time_units(BIG_BYTES, 0));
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
