// EXPLODE over the simulated DOS: every kind of failure ends with its own
// status, one line naming the file, no temporary file, and the old
// destination as it was.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "cmp/decode.h"
#include "cmp/encode.h"
#include "explode_fixture.h"
#include "sim_dos.h"

namespace {

using namespace explode_fixture;

std::vector<uint8_t> packed(const std::vector<uint8_t>& data) {
  std::vector<uint8_t> out;
  EXPECT_TRUE(cmp_encode_best(data.data(), data.size(), DATE, TIME, &out));
  return out;
}

TEST(Explode, ExpandsWithDateAndTimeAndOneLine) {
  set_up(packed(original()), true);
  EXPECT_EQ(sim::run_program(), 0);
  ASSERT_TRUE(sim::dos().files.count(DESTINATION));
  const sim::file& f = sim::dos().files[DESTINATION];
  EXPECT_EQ(f.data, original());
  EXPECT_EQ(f.date, DATE);
  EXPECT_EQ(f.time, TIME);
  EXPECT_EQ(sim::dos().output, "Expanded " + SOURCE + " to " + DESTINATION + "\r\n");
  EXPECT_TRUE(temporary_files().empty());
  EXPECT_GT(sim::dos().break_polls, 0) << "DOS was never given a chance to see Ctrl-C";
}

TEST(Explode, RelativeDestinationGoesIntoTheCurrentDirectory) {
  set_up(packed(original()), false);
  sim::dos().current_dir['C'] = "\\WINDOWS";
  sim::dos().command_tail = " A:NOW_WHAT.CMP NOW_WHAT.WAV";
  EXPECT_EQ(sim::run_program(), 0);
  EXPECT_EQ(sim::dos().files[DESTINATION].data, original());
  EXPECT_TRUE(temporary_files().empty());
}

// The window takes exactly CMP_WINDOW_PARAGRAPHS of DOS memory, and it is
// given back before EXPLODE ends.
TEST(Explode, ExpandsInExactlyTheMemoryItAsksFor) {
  set_up(packed(original()), true);
  sim::dos().free_paragraphs = CMP_WINDOW_PARAGRAPHS;
  EXPECT_EQ(sim::run_program(), 0) << sim::dos().output;
  EXPECT_EQ(sim::dos().files[DESTINATION].data, original());
  EXPECT_TRUE(sim::dos().blocks.empty());
  EXPECT_EQ(sim::dos().free_paragraphs, CMP_WINDOW_PARAGRAPHS);
}

// DOS hands the tail over as typed: blanks and tabs both separate words.
TEST(Explode, BlanksAndTabsSeparateTheArguments) {
  const char* const tails[] = {"\t" , "\t\t", " \t ", "\t "};
  for (const char* gap : tails) {
    SCOPED_TRACE(testing::PrintToString(std::string(gap)));
    set_up(packed(original()), true);
    sim::dos().command_tail = gap + SOURCE + gap + DESTINATION + gap;
    EXPECT_EQ(sim::run_program(), 0) << sim::dos().output;
    EXPECT_EQ(sim::dos().files[DESTINATION].data, original());
  }
}

struct failure_case {
  const char* name;
  std::function<void(sim::machine&)> setup;
  int status;
  std::string named;  // the file the line names
  std::string reason;
};

class ExplodeFails : public ::testing::TestWithParam<failure_case> {};

TEST_P(ExplodeFails, LeavesTheOldDestinationAndNoTemporaryFile) {
  const failure_case& c = GetParam();
  set_up(packed(original()), true);
  c.setup(sim::dos());
  EXPECT_EQ(sim::run_program(), c.status);
  EXPECT_EQ(sim::dos().output, "EXPLODE: " + c.named + ": " + c.reason + "\r\n");
  if (sim::dos().files.count(DESTINATION))
    EXPECT_EQ(sim::dos().files[DESTINATION].data, OLD);
  EXPECT_TRUE(temporary_files().empty());
}

std::vector<uint8_t> flipped(std::vector<uint8_t> data, size_t at) {
  data[at] ^= 0x40;
  return data;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ExplodeFails,
    ::testing::Values(
        failure_case{"no_arguments", [](sim::machine& m) { m.command_tail = ""; }, 1, "usage",
                     "EXPLODE source destination"},
        failure_case{"one_argument", [](sim::machine& m) { m.command_tail = " A:NOW_WHAT.CMP"; }, 1, "usage",
                     "EXPLODE source destination"},
        failure_case{"three_arguments", [](sim::machine& m) { m.command_tail = " A B C"; }, 1, "usage",
                     "EXPLODE source destination"},
        failure_case{"source_missing", [](sim::machine& m) { m.files.erase(SOURCE); }, 2, SOURCE,
                     "cannot open the file"},
        failure_case{"source_unreadable", [](sim::machine& m) { m.failing.insert(sim::call::read); }, 3, SOURCE,
                     "cannot read the file"},
        failure_case{"not_a_cmp", [](sim::machine& m) { m.files[SOURCE].data = original(); }, 4, SOURCE,
                     "not a .CMP file this program can expand"},
        failure_case{"older_format_version", [](sim::machine& m) { m.files[SOURCE].data[4] = 1; }, 4, SOURCE,
                     "not a .CMP file this program can expand"},
        failure_case{"no_memory_for_the_window",
                     [](sim::machine& m) { m.free_paragraphs = CMP_WINDOW_PARAGRAPHS - 1; }, 12, SOURCE,
                     "not enough memory (it needs 64 KB more)"},
        failure_case{"window_request_refused", [](sim::machine& m) { m.failing.insert(sim::call::allocate); }, 12,
                     SOURCE, "not enough memory (it needs 64 KB more)"},
        failure_case{"empty_source", [](sim::machine& m) { m.files[SOURCE].data.clear(); }, 4, SOURCE,
                     "not a .CMP file this program can expand"},
        failure_case{"truncated", [](sim::machine& m) { m.files[SOURCE].data.resize(m.files[SOURCE].data.size() / 2); },
                     5, SOURCE, "the compressed data is damaged"},
        failure_case{"flipped_byte",
                     [](sim::machine& m) { m.files[SOURCE].data = flipped(m.files[SOURCE].data, 40); }, 5, SOURCE,
                     "the compressed data is damaged"},
        failure_case{"crc_in_header",
                     [](sim::machine& m) { m.files[SOURCE].data = flipped(m.files[SOURCE].data, 10); }, 5, SOURCE,
                     "the compressed data is damaged"},
        failure_case{"no_directory", [](sim::machine& m) { m.directories.erase("C:\\WINDOWS"); m.files.erase(DESTINATION); },
                     6, DESTINATION, "the destination directory does not exist"},
        failure_case{"disk_full", [](sim::machine& m) { m.free_space['C'] = 1000; }, 7, DESTINATION,
                     "the disk is full"},
        failure_case{"write_protected", [](sim::machine& m) { m.write_protected.insert('C'); }, 8, DESTINATION,
                     "the disk is write-protected"},
        failure_case{"read_only_destination", [](sim::machine& m) { m.files[DESTINATION].attributes = 1; }, 10,
                     DESTINATION, "the destination cannot be written"},
        failure_case{"ctrl_c", [](sim::machine& m) { m.break_pressed = true; }, 11, DESTINATION, "interrupted"}),
    [](const auto& info) { return std::string(info.param.name); });

// Fail each DOS call in turn: whatever the call, the destination holds the
// old file or the whole new one, and a temporary file stays only when the
// call that failed was the one removing it.
TEST(Explode, EveryFailedCallLosesNothing) {
  set_up(packed(original()), true);
  sim::run_program();
  const long calls = sim::dos().calls;
  ASSERT_GT(calls, 5);
  for (long n = 1; n <= calls; ++n) {
    SCOPED_TRACE("failing call " + std::to_string(n));
    set_up(packed(original()), true);
    sim::dos().fail_at_call = n;
    const int status = sim::run_program();
    ASSERT_TRUE(sim::dos().files.count(DESTINATION)) << "the destination is gone";
    const std::vector<uint8_t>& now = sim::dos().files[DESTINATION].data;
    if (status == 0)
      EXPECT_EQ(now, original());
    else
      EXPECT_TRUE(now == OLD || now == original()) << "half-written destination";
    const bool remove_failed = !sim::dos().failed.empty() && sim::dos().failed[0] == sim::call::remove;
    if (!remove_failed)
      EXPECT_TRUE(temporary_files().empty()) << (sim::dos().failed.empty() ? "no call failed" : sim::name_of(sim::dos().failed[0]));
  }
}

}  // namespace
