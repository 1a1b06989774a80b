// The installer (five-row sound table) under injected DOS faults: output
// that fails or is cut short, input that fails, the interpreter that cannot
// be started, memory refused, and every DOS call failed in turn. The walk
// must go on, the status must be the key's code or 3, and a command reaches
// the interpreter whole or not at all.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "installer_fixture.h"
#include "sim_dos.h"

namespace {

using namespace installer_fixture;

const std::string ABNORMAL = "Abnormal program termination\r\n";

struct fault_case {
  const char* name;
  std::function<void(sim::machine&)> scenario;
  std::function<void(sim::machine&)> fault;
  int status;
  std::vector<std::string> tried;  // commands handed to 4B00h, in order
  std::function<std::string()> output;
  std::string error_output;
};

class InstallerFault : public ::testing::TestWithParam<fault_case> {};

TEST_P(InstallerFault, EndsAsItMust) {
  const fault_case& c = GetParam();
  sim::reset();
  sim::dos().output_is_device = false;
  c.scenario(sim::dos());
  c.fault(sim::dos());
  EXPECT_EQ(sim::run_program(), c.status);
  EXPECT_EQ(commands_tried(), c.tried);
  EXPECT_EQ(sim::dos().output, c.output());
  EXPECT_EQ(sim::dos().error_output, c.error_output);
  EXPECT_TRUE(sim::dos().blocks.empty()) << "a child's environment block was not given back";
}

const std::string NORMAL = progress_lines() + END_PROMPT;
const std::string UNRUN = unrun_lines(NO_INTERPRETER) + END_PROMPT;
const std::string ASKED = missing("C:\\WINDOWS");

INSTANTIATE_TEST_SUITE_P(
    Cases, InstallerFault,
    ::testing::Values(
        // Output that cannot be written is lost; nothing else changes.
        fault_case{"stdout_write_fails", windows_exists, [](sim::machine& m) { m.failing.insert(sim::call::write); },
                   97, commands_for("A:\\", "C:\\WINDOWS"), [] { return std::string(); }, ""},
        fault_case{"stdout_write_fails_in_the_dialogue", answer_needed,
                   [](sim::machine& m) { m.failing.insert(sim::call::write); }, 97, commands_for("A:\\", "D:\\WIN"),
                   [] { return std::string(); }, ""},
        fault_case{"stdout_disk_full", windows_exists, [](sim::machine& m) { m.output_room = 0; }, 97,
                   commands_for("A:\\", "C:\\WINDOWS"), [] { return std::string(); }, ""},
        fault_case{"stdout_short_write", windows_exists, [](sim::machine& m) { m.output_room = 20; }, 97,
                   commands_for("A:\\", "C:\\WINDOWS"), [] { return NORMAL.substr(0, 20); }, ""},
        fault_case{"stdout_short_write_console", windows_exists,
                   [](sim::machine& m) {
                     m.output_is_device = true;
                     m.output_room = 30;
                   },
                   97, commands_for("A:\\", "C:\\WINDOWS"), [] { return NORMAL.substr(0, 30); }, ""},
        fault_case{"device_info_fails", windows_exists,
                   [](sim::machine& m) { m.failing.insert(sim::call::device_info); }, 97,
                   commands_for("A:\\", "C:\\WINDOWS"), [] { return NORMAL; }, ""},
        // Input that cannot be read ends the dialogue as the end of input does.
        fault_case{"stdin_read_fails",
                   answer_needed,
                   [](sim::machine& m) { m.failing.insert(sim::call::read); },
                   3,
                   {},
                   [] { return ASKED + GAVE_UP; },
                   ""},
        fault_case{"stdin_cannot_seek_back", answer_needed, [](sim::machine& m) { m.input_seek_fails = true; }, 97,
                   commands_for("A:\\", "D:\\WIN"), [] { return ASKED + NORMAL; }, ""},
        fault_case{"change_dir_always_fails",
                   answer_needed,
                   [](sim::machine& m) { m.failing.insert(sim::call::change_dir); },
                   3,
                   {},
                   [] { return ASKED + missing("D:\\WIN") + missing("a") + GAVE_UP; },
                   ""},
        // The interpreter cannot be started: every row is still tried, says
        // it was not installed, and the walk ends with the key.
        fault_case{"exec_fails", windows_exists, [](sim::machine& m) { m.failing.insert(sim::call::exec); }, 97,
                   commands_for("A:\\", "C:\\WINDOWS"), [] { return UNRUN; }, ""},
        fault_case{"exec_file_not_found", windows_exists, [](sim::machine& m) { m.exec_error = 2; }, 97,
                   commands_for("A:\\", "C:\\WINDOWS"), [] { return UNRUN; }, ""},
        // Memory short: for the interpreter's environment or the
        // interpreter itself (4B00h error 8), and, before any of it is
        // tried, too little for EXPLODE's segment.
        fault_case{"no_memory_for_the_child_environment",
                   windows_exists,
                   [](sim::machine& m) { m.failing.insert(sim::call::allocate); },
                   97,
                   {},
                   [] { return unrun_lines(NO_MEMORY_INTERPRETER) + END_PROMPT; },
                   ""},
        fault_case{"no_memory_for_the_interpreter", windows_exists, [](sim::machine& m) { m.exec_error = 8; }, 97,
                   commands_for("A:\\", "C:\\WINDOWS"), [] { return unrun_lines(NO_MEMORY_INTERPRETER) + END_PROMPT; },
                   ""},
        fault_case{"free_memory_gone",
                   windows_exists,
                   [](sim::machine& m) { m.free_paragraphs = 0; },
                   97,
                   {},
                   [] { return unrun_lines(NO_MEMORY_EXPLODE) + END_PROMPT; },
                   ""},
        fault_case{"too_little_for_explode",
                   windows_exists,
                   [](sim::machine& m) { m.free_paragraphs = 0x0FFF; },
                   97,
                   {},
                   [] { return unrun_lines(NO_MEMORY_EXPLODE) + END_PROMPT; },
                   ""},
        fault_case{"just_enough_for_explode", windows_exists, [](sim::machine& m) { m.free_paragraphs = 0x1000; }, 97,
                   commands_for("A:\\", "C:\\WINDOWS"), [] { return NORMAL; }, ""},
        fault_case{"no_program_path_dos2", windows_exists,
                   [](sim::machine& m) { m.failing.insert(sim::call::get_version); }, 97,
                   commands_for("", "C:\\WINDOWS"), [] { return NORMAL; }, ""},
        // A failed start: the message on standard error, status 3, nothing else.
        fault_case{"resize_fails",
                   windows_exists,
                   [](sim::machine& m) { m.failing.insert(sim::call::resize); },
                   3,
                   {},
                   [] { return std::string(); },
                   ABNORMAL},
        fault_case{"memory_short",
                   windows_exists,
                   [](sim::machine& m) { m.memory_short = true; },
                   3,
                   {},
                   [] { return std::string(); },
                   ABNORMAL},
        fault_case{"environment_without_end",
                   windows_exists,
                   [](sim::machine& m) { m.environment = std::vector<uint8_t>(20000, 'E'); },
                   3,
                   {},
                   [] { return std::string(); },
                   ABNORMAL}),
    [](const auto& row) { return std::string(row.param.name); });

// A block that is not given back leaves less memory for the next row; the
// rows must still all be tried.
TEST(InstallerFault, ReleaseFailingDoesNotStopTheWalk) {
  sim::reset();
  windows_exists(sim::dos());
  sim::dos().failing.insert(sim::call::release);
  EXPECT_EQ(sim::run_program(), 97);
  EXPECT_EQ(commands_tried(), commands_for("A:\\", "C:\\WINDOWS"));
}

// The same command when DOS gave no program path (a failed 30h reads as
// DOS 2): the source then stands without its drive or directory.
std::string without_drive(const std::string& command) {
  const size_t start = command.find(' ') + 1, end = command.find(' ', start);
  const size_t cut = command.find_last_of(":\\", end);
  return cut != std::string::npos && cut >= start ? command.substr(0, start) + command.substr(cut + 1) : command;
}

struct sweep_case {
  const char* name;
  std::function<void(sim::machine&)> scenario;
  std::vector<std::string> commands;  // what the undisturbed run hands the interpreter
  int key;
  std::vector<std::string> whole;  // every row's whole command, which a fault may let run
};

// The directory that gives the longest rows commands of 124 characters.
const std::string LONG_DIR = dir_for_longest_command(124);

class InstallerSweep : public ::testing::TestWithParam<sweep_case> {};

// Fail the first, second, third... DOS call of a run in turn. Whatever the
// call, the program ends (the simulated DOS throws on terminate, so a return
// here is an end), with the key's code or 3, and every command that reaches
// 4B00h is one of the whole commands, in row order.
TEST_P(InstallerSweep, EveryCallFailedInTurn) {
  const sweep_case& c = GetParam();
  sim::reset();
  sim::dos().output_is_device = false;
  c.scenario(sim::dos());
  ASSERT_EQ(sim::run_program(), c.key);
  ASSERT_EQ(commands_tried(), c.commands);
  const long calls = sim::dos().calls;
  ASSERT_GT(calls, 10);
  for (long n = 1; n <= calls + 1; ++n) {
    SCOPED_TRACE("failing call " + std::to_string(n));
    sim::reset();
    sim::dos().output_is_device = false;
    c.scenario(sim::dos());
    sim::dos().fail_at_call = n;
    const int status = sim::run_program();
    const std::vector<std::string> tried = commands_tried();
    if (status == 3) {
      const bool failed_start = sim::dos().error_output == ABNORMAL;
      const bool gave_up =
          sim::dos().output.size() >= GAVE_UP.size() &&
          sim::dos().output.compare(sim::dos().output.size() - GAVE_UP.size(), GAVE_UP.size(), GAVE_UP) == 0;
      EXPECT_TRUE(failed_start || gave_up) << "status 3 without its reason";
      EXPECT_TRUE(tried.empty());
      if (failed_start)
        EXPECT_EQ(sim::dos().output, "");
      continue;
    }
    EXPECT_EQ(status, c.key);
    EXPECT_EQ(sim::dos().error_output, "");
    // The one failed call may cost one row its run, never more, and never cut one.
    size_t at = 0;
    for (const std::string& command : tried) {
      while (at < c.whole.size() && c.whole[at] != command && without_drive(c.whole[at]) != command)
        ++at;
      ASSERT_LT(at, c.whole.size()) << "a command that no row gives: " << command;
      EXPECT_LE(command.size(), 123u);
      ++at;
    }
    EXPECT_GE(tried.size() + 1, c.commands.size());
    EXPECT_TRUE(sim::dos().blocks.empty() || sim::dos().failed == std::vector<sim::call>{sim::call::release});
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, InstallerSweep,
    ::testing::Values(sweep_case{"windows_exists", windows_exists, commands_for("A:\\", "C:\\WINDOWS"), 97,
                                 commands_for("A:\\", "C:\\WINDOWS")},
                      sweep_case{"answer_needed", answer_needed, commands_for("A:\\", "D:\\WIN"), 97,
                                 commands_for("A:\\", "D:\\WIN")},
                      sweep_case{"two_wrong_answers_from_a_console",
                                 [](sim::machine& m) {
                                   answer_needed(m);
                                   m.input_is_device = true;
                                   m.input = "D:\\NOPE\r\n\r\nD:\\WIN\r\n\x1b";
                                 },
                                 commands_for("A:\\", "D:\\WIN"), 27, commands_for("A:\\", "D:\\WIN")},
                      sweep_case{"long_directory_some_rows_refused",
                                 [](sim::machine& m) {
                                   m.directories.insert(LONG_DIR);
                                   m.input = LONG_DIR + "\r\na";
                                 },
                                 // The longest names' commands, of 125 characters, are refused.
                                 runnable(commands_for("A:\\", LONG_DIR)), 97, commands_for("A:\\", LONG_DIR)}),
    [](const auto& row) { return std::string(row.param.name); });

}  // namespace
