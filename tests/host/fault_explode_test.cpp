// EXPLODE under faults that explode_test does not sweep: every call failed
// in turn when there is no old destination and when the source comes in
// short reads, the disk filling up at each buffer boundary, and hostile .CMP
// files. Whatever happens, no half-written destination and no temporary file.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "cmp/encode.h"
#include "explode_fixture.h"
#include "sim_dos.h"

namespace {

using namespace explode_fixture;

constexpr int EXPLODE_NOT_CMP = 4;
constexpr int EXPLODE_DAMAGED = 5;
constexpr int EXPLODE_DISK_FULL = 7;

std::vector<uint8_t> packed(uint8_t method) {
  std::vector<uint8_t> out;
  EXPECT_TRUE(cmp_encode_method(original().data(), original().size(), method, DATE, TIME, &out));
  return out;
}

// The destination holds the old file, the whole new one, or (when there was
// none) nothing.
void expect_nothing_half_written(int status, bool old_destination) {
  const bool present = sim::dos().files.count(DESTINATION) != 0;
  if (status == 0) {
    ASSERT_TRUE(present);
    EXPECT_EQ(sim::dos().files[DESTINATION].data, original());
    return;
  }
  if (!present) {
    EXPECT_FALSE(old_destination) << "the old destination is gone";
    return;
  }
  const std::vector<uint8_t>& now = sim::dos().files[DESTINATION].data;
  EXPECT_TRUE(now == original() || (old_destination && now == OLD)) << "half-written destination";
}

struct sweep_case {
  const char* name;
  uint8_t method;
  bool old_destination;
  size_t max_read;  // source reads of at most this many bytes (0: as asked)
};

class ExplodeSweep : public ::testing::TestWithParam<sweep_case> {};

TEST_P(ExplodeSweep, EveryFailedCallLosesNothing) {
  const sweep_case& c = GetParam();
  const std::vector<uint8_t> cmp = packed(c.method);
  set_up(cmp, c.old_destination);
  sim::dos().max_read = c.max_read;
  ASSERT_EQ(sim::run_program(), 0);
  const long calls = sim::dos().calls;
  for (long n = 1; n <= calls; ++n) {
    SCOPED_TRACE("failing call " + std::to_string(n));
    set_up(cmp, c.old_destination);
    sim::dos().max_read = c.max_read;
    sim::dos().fail_at_call = n;
    const int status = sim::run_program();
    expect_nothing_half_written(status, c.old_destination);
    const bool remove_failed = !sim::dos().failed.empty() && sim::dos().failed[0] == sim::call::remove;
    if (!remove_failed)
      EXPECT_TRUE(temporary_files().empty());
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, ExplodeSweep,
                         ::testing::Values(sweep_case{"new_destination", CMP_METHOD_GENERAL, false, 0},
                                           sweep_case{"stored_new_destination", CMP_METHOD_STORED, false, 0},
                                           sweep_case{"short_source_reads", CMP_METHOD_GENERAL, true, 61}),
                         [](const auto& row) { return std::string(row.param.name); });

// The disk fills at each size around the decoder's 1024-byte chunks and
// around the file's own length; replacing an old file also takes the note
// that names it ("NOW_WHAT.WAV" and CR LF) while the old file is set aside.
TEST(ExplodeDiskFull, AtEveryBoundary) {
  const std::vector<uint8_t> cmp = packed(CMP_METHOD_GENERAL);
  const long size = long(original().size());
  const long NOTE = 14;
  for (bool old_destination : {true, false}) {
    const long needed = size + (old_destination ? NOTE : 0);
    const long rooms[] = {0, 1, 1023, 1024, 1025, 2048, 4095, size - 1, size, size + 1, needed - 1, needed, needed + 1};
    for (long room : rooms) {
      SCOPED_TRACE("room " + std::to_string(room) + (old_destination ? " over an old file" : " new file"));
      set_up(cmp, old_destination);
      sim::dos().free_space['C'] = room;
      const int status = sim::run_program();
      EXPECT_EQ(status, room >= needed ? 0 : EXPLODE_DISK_FULL);
      expect_nothing_half_written(status, old_destination);
      EXPECT_TRUE(temporary_files().empty());
    }
  }
}

std::vector<uint8_t> with_length(std::vector<uint8_t> cmp, uint32_t length) {
  cmp_put24(cmp.data() + 3, length);
  return cmp;
}

std::vector<uint8_t> noise(size_t size, uint32_t seed) {
  std::vector<uint8_t> v;
  for (size_t i = 0; i < size; ++i) {
    seed = seed * 1103515245u + 12345u;
    v.push_back(uint8_t(seed >> 16));
  }
  return v;
}

struct hostile_case {
  std::string name;
  std::vector<uint8_t> cmp;
  int status;
};

std::vector<hostile_case> hostile_cases() {
  std::vector<hostile_case> cases = {
      {"random_bytes", noise(4000, 1), EXPLODE_NOT_CMP},
      {"signature_then_random",
       [] {
         std::vector<uint8_t> v = {'C', 'M', uint8_t(CMP_VERSION << 4 | CMP_METHOD_GENERAL)};
         const std::vector<uint8_t> rest = noise(3000, 2);
         v.insert(v.end(), rest.begin(), rest.end());
         return v;
       }(),
       EXPLODE_DAMAGED},
      {"huge_length_general", with_length(packed(CMP_METHOD_GENERAL), CMP_MAX_LENGTH), EXPLODE_DAMAGED},
      {"huge_length_stored", with_length(packed(CMP_METHOD_STORED), CMP_MAX_LENGTH / 2), EXPLODE_DAMAGED},
      {"length_one_short", with_length(packed(CMP_METHOD_STORED), uint32_t(original().size() - 1)), EXPLODE_DAMAGED},
  };
  for (uint8_t method : {CMP_METHOD_STORED, CMP_METHOD_GENERAL}) {
    const std::vector<uint8_t> whole = packed(method);
    for (int eighth = 1; eighth < 8; ++eighth) {
      const std::vector<uint8_t> cut(whole.begin(), whole.begin() + long(whole.size() * eighth / 8));
      cases.push_back(
          {"method" + std::to_string(method) + "_cut_at_" + std::to_string(eighth) + "_eighths", cut, EXPLODE_DAMAGED});
    }
  }
  return cases;
}

class ExplodeHostile : public ::testing::TestWithParam<hostile_case> {};

TEST_P(ExplodeHostile, FailsWithItsStatusAndLeavesNothing) {
  for (bool old_destination : {true, false}) {
    SCOPED_TRACE(old_destination ? "over an old file" : "new file");
    set_up(GetParam().cmp, old_destination);
    EXPECT_EQ(sim::run_program(), GetParam().status);
    expect_nothing_half_written(GetParam().status, old_destination);
    EXPECT_EQ(sim::dos().files.count(DESTINATION) != 0, old_destination);
    EXPECT_TRUE(temporary_files().empty());
    EXPECT_EQ(sim::dos().output.rfind("EXPLODE: " + SOURCE + ": ", 0), 0u) << sim::dos().output;
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, ExplodeHostile, ::testing::ValuesIn(hostile_cases()),
                         [](const auto& row) { return row.param.name; });

}  // namespace
