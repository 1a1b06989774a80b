// winprobe over the simulated DOS: the real program (its entry and
// detect_windows) from start-up to exit status, for the environments Windows
// and DOS hand it and the answers the multiplex interrupt can give.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "sim_dos.h"

namespace {

constexpr uint16_t NO_HANDLER = 0x1600;  // INT 2Fh with nobody on the chain leaves AX as it was
const char PROGRAM[] = "A:\\WINPROBE.EXE";
const char ABNORMAL[] = "Abnormal program termination\r\n";

struct probe_case {
  const char* name;
  std::vector<std::string> strings;  // environment strings in block order
  uint16_t mux_answer;               // AX that INT 2Fh AX=1600h leaves
  int status;
  bool queried;  // whether INT 2Fh had to be issued
};

// A row whose status comes from a variable gets an answer of AL = 00h, so
// that a query issued anyway would also show in the status, not only in the
// call count.
const probe_case PROBE_CASES[] = {
    {"absent", {"PATH=Z:\\", "COMSPEC=Z:\\COMMAND.COM"}, NO_HANDLER, 0, true},
    {"absent_windows_answers", {"PATH=Z:\\"}, 0x0A03, 1, true},
    {"no_strings_at_all", {}, NO_HANDLER, 0, true},
    {"no_strings_windows_answers", {}, 0x1603, 1, true},
    {"lower_set", {"PATH=Z:\\", "windir=C:\\WINDOWS"}, 0x1600, 1, false},
    {"lower_value_not_read", {"windir=0"}, 0x0000, 1, false},
    {"lower_empty", {"windir="}, NO_HANDLER, 0, true},
    {"lower_empty_windows_answers", {"windir="}, 0x1603, 1, true},
    {"lower_one_blank", {"windir= "}, 0x1600, 1, false},
    {"upper_one_blank", {"WINDIR= "}, 0x1600, 1, false},
    {"mixed_case", {"Windir=C:\\WINDOWS"}, NO_HANDLER, 0, true},
    {"longer_name", {"windirx=C:\\WINDOWS"}, NO_HANDLER, 0, true},
    {"shorter_name", {"windi=C:\\WINDOWS"}, NO_HANDLER, 0, true},
    {"name_in_a_value", {"X=windir=C:\\WINDOWS"}, NO_HANDLER, 0, true},
    {"longer_name_before_exact", {"windirx=", "windir=C:\\WINDOWS"}, 0x1600, 1, false},
    {"both_names", {"windir=C:\\WINDOWS", "WINDIR=C:\\WINDOWS"}, 0x1600, 1, false},
    {"upper_only", {"PATH=Z:\\", "WINDIR=C:\\WINDOWS"}, 0x1600, 1, false},
    {"lower_empty_upper_set", {"windir=", "WINDIR=C:\\WIN"}, 0x1600, 1, false},
    {"lower_set_upper_empty", {"windir=C:\\WIN", "WINDIR="}, 0x1600, 1, false},
    {"both_empty", {"windir=", "WINDIR="}, NO_HANDLER, 0, true},
    {"both_empty_windows_answers", {"WINDIR=", "windir="}, 0x1603, 1, true},
    // lookup_env takes the first entry of a name, so a later one is not seen.
    {"first_entry_empty", {"windir=", "windir=C:\\WINDOWS"}, NO_HANDLER, 0, true},
    // Only AL counts; AH and the rest of the answer are ignored.
    {"al_00", {}, 0x1600, 0, true},
    {"al_80", {}, 0x1680, 0, true},
    {"al_01_windows386", {}, 0x1601, 1, true},
    {"al_ff_windows386", {}, 0x16FF, 1, true},
    {"al_03_enhanced", {}, 0x0A03, 1, true},
    {"al_04", {}, 0x0004, 1, true},
    {"al_02", {}, 0x1602, 1, true},
    {"al_7f", {}, 0x007F, 1, true},
    {"al_81", {}, 0x1681, 1, true},
    {"al_00_ah_03", {}, 0x0300, 0, true},
    {"al_80_ah_03", {}, 0x0380, 0, true},
    {"al_00_ah_0a", {}, 0x0A00, 0, true},
    {"al_00_ah_ff", {}, 0xFF00, 0, true},
    {"al_80_ah_ff", {}, 0xFF80, 0, true},
    {"ax_0000", {}, 0x0000, 0, true},
};

class Winprobe : public ::testing::TestWithParam<probe_case> {};

TEST_P(Winprobe, StatusFromEnvironmentThenQueryAndNothingWritten) {
  const probe_case& c = GetParam();
  sim::reset();
  sim::dos().environment = sim::environment_block(c.strings, PROGRAM);
  sim::dos().mux_answer = c.mux_answer;
  EXPECT_EQ(sim::run_program(), c.status);
  EXPECT_EQ(sim::dos().mux_calls, c.queried ? 1 : 0);
  EXPECT_EQ(sim::dos().output, "");
  EXPECT_EQ(sim::dos().error_output, "");
  EXPECT_TRUE(sim::dos().execs.empty());
}

INSTANTIATE_TEST_SUITE_P(Cases, Winprobe, ::testing::ValuesIn(PROBE_CASES),
                         [](const auto& row) { return std::string(row.param.name); });

// Before DOS 3.0 the block holds the strings only, with no program path
// behind them.
TEST(Winprobe, SameDecisionOnDos2) {
  struct row {
    const char* name;
    std::vector<std::string> strings;
    uint16_t answer;
    int status;
    int queries;
  };
  const row rows[] = {
      {"windir", {"windir=C:\\WINDOWS"}, 0x1600, 1, 0},
      {"upper", {"WINDIR=C:\\WINDOWS"}, 0x1600, 1, 0},
      {"nothing", {"PATH=Z:\\"}, 0x1600, 0, 1},
      {"query_says_windows", {"windirx=1"}, 0x1603, 1, 1},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.name);
    sim::reset();
    sim::dos().version = 0x0002;
    sim::dos().environment = sim::environment_block(r.strings, nullptr);
    sim::dos().mux_answer = r.answer;
    EXPECT_EQ(sim::run_program(), r.status);
    EXPECT_EQ(sim::dos().mux_calls, r.queries);
    EXPECT_EQ(sim::dos().output + sim::dos().error_output, "");
  }
}

TEST(Winprobe, NoEnvironmentSegmentLeavesItToTheQuery) {
  const uint16_t answers[] = {0x1600, 0x1680, 0x1603};
  const int statuses[] = {0, 0, 1};
  for (size_t i = 0; i < sizeof answers / sizeof answers[0]; ++i) {
    SCOPED_TRACE(answers[i]);
    sim::reset();
    sim::dos().environment.clear();
    sim::dos().mux_answer = answers[i];
    EXPECT_EQ(sim::run_program(), statuses[i]);
    EXPECT_EQ(sim::dos().mux_calls, 1);
    EXPECT_EQ(sim::dos().output + sim::dos().error_output, "");
  }
}

struct start_case {
  const char* name;
  void (*setup)(sim::machine&);
};

class WinprobeFailedStart : public ::testing::TestWithParam<start_case> {};

// A windir that would give 1 and an answer that would give 1: neither may be
// looked at once the start has failed.
TEST_P(WinprobeFailedStart, Status3AndTheMessageOnStandardErrorOnly) {
  sim::reset();
  sim::dos().environment = sim::environment_block({"windir=C:\\WINDOWS"}, PROGRAM);
  sim::dos().mux_answer = 0x1603;
  GetParam().setup(sim::dos());
  EXPECT_EQ(sim::run_program(), 3);
  EXPECT_EQ(sim::dos().error_output, ABNORMAL);
  EXPECT_EQ(sim::dos().output, "");
  EXPECT_EQ(sim::dos().mux_calls, 0);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, WinprobeFailedStart,
    ::testing::Values(start_case{"memory_short", [](sim::machine& m) { m.memory_short = true; }},
                      start_case{"resize_refused", [](sim::machine& m) { m.failing.insert(sim::call::resize); }},
                      start_case{"environment_without_end",
                                 [](sim::machine& m) { m.environment = std::vector<uint8_t>(20000, 'w'); }},
                      start_case{"program_path_of_126",
                                 [](sim::machine& m) {
                                   const std::string path = "C:\\" + std::string(123, 'P');
                                   m.environment = sim::environment_block({"windir=C:\\WINDOWS"}, path.c_str());
                                 }}),
    [](const auto& row) { return std::string(row.param.name); });

// Fail each DOS call of a run in turn: the probe either fails its start the
// documented way or still gives the answer of the undisturbed run, and it
// never writes anything else.
TEST(WinprobeFaults, EveryCallFailedInTurn) {
  struct row {
    const char* name;
    std::vector<std::string> strings;
    uint16_t answer;
    int status;
  };
  const row rows[] = {
      {"query_says_windows", {"PATH=Z:\\"}, 0x1603, 1},
      {"query_says_none", {"PATH=Z:\\"}, 0x1680, 0},
      {"variable_says_windows", {"WINDIR=C:\\WINDOWS"}, 0x1600, 1},
  };
  for (const row& r : rows) {
    sim::reset();
    sim::dos().environment = sim::environment_block(r.strings, PROGRAM);
    sim::dos().mux_answer = r.answer;
    ASSERT_EQ(sim::run_program(), r.status) << r.name;
    const long calls = sim::dos().calls;
    ASSERT_GT(calls, 0) << r.name;
    for (long n = 1; n <= calls; ++n) {
      SCOPED_TRACE(std::string(r.name) + " failing call " + std::to_string(n));
      sim::reset();
      sim::dos().environment = sim::environment_block(r.strings, PROGRAM);
      sim::dos().mux_answer = r.answer;
      sim::dos().fail_at_call = n;
      const int status = sim::run_program();
      EXPECT_EQ(sim::dos().output, "");
      if (status == 3) {
        EXPECT_EQ(sim::dos().error_output, ABNORMAL);
        EXPECT_EQ(sim::dos().mux_calls, 0);
      } else {
        EXPECT_EQ(status, r.status);
        EXPECT_EQ(sim::dos().error_output, "");
      }
    }
  }
}

}  // namespace
