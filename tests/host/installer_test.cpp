// The installer (five-row sound table) from start to exit over the
// simulated DOS: the dialogue, the commands, the end prompt and the status.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "installer_fixture.h"
#include "sim_dos.h"

namespace {

using namespace installer_fixture;

// The commands run, each through the interpreter COMSPEC names.
std::vector<std::string> commands_run() {
  for (const sim::exec_record& e : sim::dos().execs)
    EXPECT_EQ(e.program, "Z:\\COMMAND.COM");
  return commands_tried();
}

struct install_case {
  const char* name;
  std::vector<std::string> directories;  // besides A:\ and C:\ .
  std::string input;                     // answers and the key, as typed into a redirected file
  std::string program;                   // the path DOS gives the program
  std::string expected_output;
  std::vector<std::string> expected_commands;
  int expected_status;
  std::string current_after;  // drive and directory made current, e.g. "D:\WIN"
};

class Install : public ::testing::TestWithParam<install_case> {};

TEST_P(Install, RunsTheDialogueAndOneCommandPerRow) {
  const install_case& c = GetParam();
  sim::reset();
  for (const std::string& d : c.directories)
    sim::dos().directories.insert(d);
  sim::dos().environment = sim::environment_block({"PATH=Z:\\", "COMSPEC=Z:\\COMMAND.COM"}, c.program.c_str());
  sim::dos().input = c.input;
  sim::dos().output_is_device = false;
  EXPECT_EQ(sim::run_program(), c.expected_status);
  EXPECT_EQ(sim::dos().output, c.expected_output);
  EXPECT_EQ(commands_run(), c.expected_commands);
  EXPECT_EQ(sim::dos().current_drive, 'C') << "the current drive is never changed";
  if (!c.current_after.empty())
    EXPECT_EQ(sim::dos().current_dir[c.current_after[0]], c.current_after.substr(2));
}

const std::string LONG_ANSWER = "C:\\" + std::string(124, 'L') + "XYZ";  // 130 characters

INSTANTIATE_TEST_SUITE_P(
    Cases, Install,
    ::testing::Values(
        install_case{"windows_exists",
                     {"C:\\WINDOWS"},
                     "a",
                     "A:\\WAVINST.EXE",
                     progress_lines() + END_PROMPT,
                     commands_for("A:\\", "C:\\WINDOWS"),
                     97,
                     "C:\\WINDOWS"},
        install_case{"answer_typed",
                     {"D:\\", "D:\\WIN"},
                     "D:\\WIN\r\n\r",
                     "A:\\WAVINST.EXE",
                     missing("C:\\WINDOWS") + progress_lines() + END_PROMPT,
                     commands_for("A:\\", "D:\\WIN"),
                     13,
                     "D:\\WIN"},
        install_case{"retry_until_it_exists",
                     {"D:\\", "D:\\WIN"},
                     "D:\\NOPE\r\n\r\nD:\\WIN\r\n\x1b",
                     "A:\\WAVINST.EXE",
                     missing("C:\\WINDOWS") + missing("D:\\NOPE") + missing("") + progress_lines() + END_PROMPT,
                     commands_for("A:\\", "D:\\WIN"),
                     27,
                     "D:\\WIN"},
        install_case{"answer_kept_as_typed",
                     {"D:\\", "D:\\WIN"},
                     "d:\\win\r\na",
                     "A:\\WAVINST.EXE",
                     missing("C:\\WINDOWS") + progress_lines() + END_PROMPT,
                     commands_for("A:\\", "d:\\win"),
                     97,
                     "D:\\WIN"},
        install_case{"trailing_backslash",
                     {"D:\\", "D:\\WIN"},
                     "D:\\WIN\\\r\na",
                     "B:\\WAVINST.EXE",
                     missing("C:\\WINDOWS") + progress_lines() + END_PROMPT,
                     commands_for("B:\\", "D:\\WIN\\"),
                     97,
                     "D:\\WIN"},
        install_case{"relative_answer",
                     {"C:\\WIN"},
                     "WIN\r\na",
                     "A:\\WAVINST.EXE",
                     missing("C:\\WINDOWS") + progress_lines() + END_PROMPT,
                     commands_for("A:\\", "C:\\WIN"),
                     97,
                     "C:\\WIN"},
        install_case{"long_answer_cut_to_127",
                     {"C:\\WIN"},
                     LONG_ANSWER + "\r\nC:\\WIN\r\na",
                     "A:\\WAVINST.EXE",
                     missing("C:\\WINDOWS") + missing(LONG_ANSWER.substr(0, 127)) + progress_lines() + END_PROMPT,
                     commands_for("A:\\", "C:\\WIN"),
                     97,
                     "C:\\WIN"},
        install_case{"same_drive_as_target",
                     {"C:\\WINDOWS", "C:\\SETUP"},
                     "a",
                     "C:\\SETUP\\WAVINST.EXE",
                     progress_lines() + END_PROMPT,
                     commands_for("C:\\SETUP\\", "C:\\WINDOWS"),
                     97,
                     "C:\\WINDOWS"},
        install_case{"leading_blanks_in_path",
                     {"C:\\WINDOWS"},
                     "a",
                     "  A:\\WAVINST.EXE",
                     progress_lines() + END_PROMPT,
                     commands_for("A:\\", "C:\\WINDOWS"),
                     97,
                     ""},
        install_case{"path_without_drive",
                     {"C:\\WINDOWS"},
                     "a",
                     "WAVINST.EXE",
                     progress_lines() + END_PROMPT,
                     commands_for("", "C:\\WINDOWS"),
                     97,
                     ""},
        install_case{
            "end_of_input_in_the_dialogue", {}, "", "A:\\WAVINST.EXE", missing("C:\\WINDOWS") + GAVE_UP, {}, 3, ""},
        install_case{"end_of_input_after_a_wrong_answer",
                     {},
                     "D:\\NOPE\r\n",
                     "A:\\WAVINST.EXE",
                     missing("C:\\WINDOWS") + missing("D:\\NOPE") + GAVE_UP,
                     {},
                     3,
                     ""}),
    [](const auto& row) { return std::string(row.param.name); });

TEST(Install, EmptyProgramPathBeforeDos3) {
  sim::reset();
  sim::dos().version = 0x1E02;  // DOS 2.30
  sim::dos().directories.insert("C:\\WINDOWS");
  sim::dos().input = "a";
  EXPECT_EQ(sim::run_program(), 97);
  EXPECT_EQ(commands_run(), commands_for("", "C:\\WINDOWS"));
}

// An empty answer names no directory, also where DOS would take it as the
// current one (C:\ here) and say yes.
TEST(Install, EmptyAnswerIsRefusedWhereDosTakesItAsTheCurrentDirectory) {
  sim::reset();
  sim::dos().empty_dir_is_current = true;
  sim::dos().directories.insert("C:\\WIN");
  sim::dos().input = "\r\nC:\\WIN\r\na";
  sim::dos().output_is_device = false;
  EXPECT_EQ(sim::run_program(), 97);
  EXPECT_EQ(sim::dos().output, missing("C:\\WINDOWS") + missing("") + progress_lines() + END_PROMPT);
  EXPECT_EQ(commands_run(), commands_for("A:\\", "C:\\WIN"));
}

TEST(Install, WithoutComspecEveryRowSaysItWasNotInstalled) {
  sim::reset();
  sim::dos().directories.insert("C:\\WINDOWS");
  sim::dos().environment = sim::environment_block({"PATH=Z:\\"});
  sim::dos().input = "a";
  sim::dos().output_is_device = false;
  EXPECT_EQ(sim::run_program(), 97);
  EXPECT_EQ(sim::dos().output, unrun_lines(NO_INTERPRETER) + END_PROMPT);
  EXPECT_TRUE(sim::dos().execs.empty());
}

TEST(Install, FailedRowsDoNotStopTheWalk) {
  sim::reset();
  sim::dos().directories.insert("C:\\WINDOWS");
  sim::dos().exec_error = 8;  // no memory for the interpreter
  sim::dos().input = "a";
  EXPECT_EQ(sim::run_program(), 97);
  EXPECT_EQ(commands_run(), commands_for("A:\\", "C:\\WINDOWS"));
}

TEST(Install, ProgressLineComesBeforeWhatTheUnpackerWrites) {
  sim::reset();
  sim::dos().directories.insert("C:\\WINDOWS");
  sim::dos().output_is_device = false;
  sim::dos().child = [](sim::machine& m, const sim::exec_record&) { m.output += "[unpacked]\r\n"; };
  sim::dos().input = "a";
  sim::run_program();
  std::string expected;
  for (const std::string& row : ROWS)
    expected += row + ".WAV\r\n[unpacked]\r\n";
  EXPECT_EQ(sim::dos().output, expected + END_PROMPT);
}

TEST(Install, TooLongCommandsAreLeftUnrunAndTheRestRun) {
  // A:\WAVINST from C:: the sources by the program's directory, one
  // character more than the plain form, so the longest rows' commands
  // have 125 characters.
  const std::string dir = dir_for_longest_command(124);
  sim::reset();
  sim::dos().directories.insert("C:\\WINDOWS");
  // Reached by the answer: the default fails first.
  sim::dos().directories.erase("C:\\WINDOWS");
  sim::dos().directories.insert(dir);
  sim::dos().input = dir + "\r\na";
  sim::dos().output_is_device = false;
  EXPECT_EQ(sim::run_program(), 97);
  // DOS cannot name a directory this long, so the typed name stays: the
  // rows of shorter names still run, the others say they were not installed.
  const std::vector<std::string> all = commands_for("A:\\", dir);
  const std::vector<std::string> shorter = runnable(all);
  ASSERT_LT(shorter.size(), all.size()) << "no row reaches 124 characters";
  ASSERT_FALSE(shorter.empty()) << "the sound table's names are all of one length";
  EXPECT_EQ(commands_run(), shorter);
  std::string expected = missing("C:\\WINDOWS");
  for (size_t i = 0; i < ROWS.size(); ++i) {
    expected += ROWS[i] + ".WAV\r\n";
    if (all[i].size() > 123)
      expected += ROWS[i] + ".WAV" + TOO_LONG;
  }
  EXPECT_EQ(sim::dos().output, expected + END_PROMPT);
}

struct key_case {
  const char* name;
  std::string keys;
  bool console;
  int status;
};

class ExitStatus : public ::testing::TestWithParam<key_case> {};

TEST_P(ExitStatus, IsTheKeysCode) {
  sim::reset();
  sim::dos().directories.insert("C:\\WINDOWS");
  sim::dos().input = GetParam().keys;
  sim::dos().input_is_device = GetParam().console;
  EXPECT_EQ(sim::run_program(), GetParam().status);
}

INSTANTIATE_TEST_SUITE_P(Cases, ExitStatus,
                         ::testing::Values(key_case{"enter", "\r", true, 13}, key_case{"escape", "\x1b", true, 27},
                                           key_case{"letter_a", "a", true, 97},
                                           key_case{"function_key", std::string("\0;", 2), true, 0},
                                           key_case{"cursor_key", std::string("\0H", 2), true, 0}),
                         [](const auto& row) { return std::string(row.param.name); });

}  // namespace
