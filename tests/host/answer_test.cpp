// Where the unpack commands put the files, for every kind of answer to the
// directory question: the simulated DOS resolves each command's destination
// from the current directories at the moment the command runs, as EXPLODE
// would.
#include <gtest/gtest.h>

#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "dos/raw.h"
#include "dos/services.h"
#include "installer_fixture.h"
#include "sim_dos.h"

namespace {

using installer_fixture::commands_for;
using installer_fixture::END_PROMPT;
using installer_fixture::missing;
using installer_fixture::progress_lines;
using installer_fixture::ROWS;

std::vector<std::string> words_of(const std::string& command) {
  std::vector<std::string> words;
  std::istringstream in(command);
  for (std::string w; in >> w;)
    words.push_back(w);
  return words;
}

// What each command ran: its text, and its destination as DOS resolves it
// while the command runs.
struct unpack_run {
  std::string command;
  std::string destination;
};

std::vector<unpack_run> runs;

void record_destination(sim::machine&, const sim::exec_record& e) {
  // Tail: count byte, "/c ", the command, CR.
  const std::string command = e.tail.substr(4, e.tail.size() - 5);
  const std::vector<std::string> words = words_of(command);
  runs.push_back({command, words.size() == 3 ? sim::resolve(words[2]) : "not two arguments: " + command});
}

void start(const std::vector<std::string>& directories, const std::string& input) {
  sim::reset();
  runs.clear();
  for (const std::string& d : directories)
    sim::dos().directories.insert(d);
  sim::dos().input = input;
  sim::dos().output_is_device = false;
  sim::dos().child = record_destination;
}

struct answer_case {
  const char* name;
  std::vector<std::string> directories;  // besides A:\ and C:\ .
  std::map<char, std::string> current;   // current directories before the run, "\WIN\SYSTEM"
  std::string input;                     // the answers and the key
  std::string expected_messages;         // the dialogue up to the first progress line
  std::string command_dir;               // what the commands name
  std::string landed_in;                 // where DOS puts the files: "C:\WIN31" (the root: "C:")
};

class AnswerKinds : public ::testing::TestWithParam<answer_case> {};

TEST_P(AnswerKinds, CommandsNameTheDirectoryThatWasMadeCurrent) {
  const answer_case& c = GetParam();
  start(c.directories, c.input);
  for (const auto& d : c.current)
    sim::dos().current_dir[d.first] = d.second;
  EXPECT_EQ(sim::run_program(), 13);
  EXPECT_EQ(sim::dos().output, c.expected_messages + progress_lines() + END_PROMPT);
  ASSERT_EQ(runs.size(), ROWS.size());
  for (size_t i = 0; i < runs.size(); ++i) {
    SCOPED_TRACE(ROWS[i]);
    // A:\WAVINST from C:: the sources by the program's directory.
    EXPECT_EQ(runs[i].command, commands_for("A:\\", c.command_dir)[i]);
    EXPECT_EQ(runs[i].destination, c.landed_in + "\\" + ROWS[i] + ".WAV");
  }
}

const std::string ASKED = missing("C:\\WINDOWS");

INSTANTIATE_TEST_SUITE_P(
    Cases, AnswerKinds,
    ::testing::Values(
        // A full name without blanks stays byte for byte as typed.
        answer_case{"full_name", {"D:\\", "D:\\WIN"}, {}, "D:\\WIN\r\n\r", ASKED, "D:\\WIN", "D:\\WIN"},
        answer_case{"full_name_lower_case", {"D:\\", "D:\\WIN"}, {}, "d:\\win\r\n\r", ASKED, "d:\\win", "D:\\WIN"},
        answer_case{
            "full_name_trailing_backslash", {"D:\\", "D:\\WIN"}, {}, "D:\\WIN\\\r\n\r", ASKED, "D:\\WIN\\", "D:\\WIN"},
        answer_case{"full_name_with_dot_dot",
                    {"C:\\WIN", "C:\\WIN\\SYSTEM"},
                    {},
                    "C:\\WIN\\SYSTEM\\..\r\n\r",
                    ASKED,
                    "C:\\WIN\\SYSTEM\\..",
                    "C:\\WIN"},
        answer_case{"full_name_root", {}, {}, "C:\\\r\n\r", ASKED, "C:\\", "C:"},
        // Every other answer is replaced by the full name of the directory
        // made current; the messages show what was typed.
        answer_case{
            "relative", {"C:\\WIN31"}, {}, "WIN32\r\nWIN31\r\n\r", ASKED + missing("WIN32"), "C:\\WIN31", "C:\\WIN31"},
        answer_case{"relative_from_a_subdirectory",
                    {"C:\\APPS", "C:\\APPS\\WIN"},
                    {{'C', "\\APPS"}},
                    "win\r\n\r",
                    ASKED,
                    "C:\\APPS\\WIN",
                    "C:\\APPS\\WIN"},
        answer_case{"drive_relative",
                    {"D:\\", "D:\\APPS", "D:\\APPS\\SOUNDS"},
                    {{'D', "\\APPS"}},
                    "D:SOUNDS\r\n\r",
                    ASKED,
                    "D:\\APPS\\SOUNDS",
                    "D:\\APPS\\SOUNDS"},
        answer_case{"drive_relative_lower_case", {"C:\\WIN31"}, {}, "c:win31\r\n\r", ASKED, "C:\\WIN31", "C:\\WIN31"},
        answer_case{"parent",
                    {"C:\\WIN", "C:\\WIN\\SYSTEM"},
                    {{'C', "\\WIN\\SYSTEM"}},
                    "..\r\n\r",
                    ASKED,
                    "C:\\WIN",
                    "C:\\WIN"},
        answer_case{"parent_is_the_root", {"C:\\WIN"}, {{'C', "\\WIN"}}, "..\r\n\r", ASKED, "C:", "C:"},
        answer_case{"current_directory", {"C:\\WIN"}, {{'C', "\\WIN"}}, ".\r\n\r", ASKED, "C:\\WIN", "C:\\WIN"},
        answer_case{"blank_padded", {"C:\\WIN"}, {}, "C:\\WIN   \r\n\r", ASKED, "C:\\WIN", "C:\\WIN"},
        answer_case{"root_relative",
                    {"C:\\WIN", "C:\\WIN31"},
                    {{'C', "\\WIN"}},
                    "\\WIN31\r\n\r",
                    ASKED,
                    "C:\\WIN31",
                    "C:\\WIN31"},
        answer_case{"blank_padded_other_drive", {"D:\\", "D:\\WIN"}, {}, "D:\\WIN \r\n\r", ASKED, "D:\\WIN", "D:\\WIN"},
        // A one-letter directory is no drive, and not the root.
        answer_case{"one_letter_directory", {"C:\\A"}, {}, "A\r\n\r", ASKED, "C:\\A", "C:\\A"},
        // A current directory whose name DOS writes in 68 bytes (more
        // than MS-DOS's 64): named whole, and the source drive kept.
        answer_case{"current_directory_of_67_characters",
                    {"C:\\" + std::string(64, 'L'), "C:\\" + std::string(64, 'L') + "\\HH"},
                    {{'C', "\\" + std::string(64, 'L')}},
                    "C:HH\r\n\r",
                    ASKED,
                    "C:\\" + std::string(64, 'L') + "\\HH",
                    "C:\\" + std::string(64, 'L') + "\\HH"},
        // The longest DOSBox keeps: 79 characters behind "C:\\".
        answer_case{"current_directory_of_82_characters",
                    {"C:\\" + std::string(76, 'L'), "C:\\" + std::string(76, 'L') + "\\HH"},
                    {{'C', "\\" + std::string(76, 'L')}},
                    "HH\r\n\r",
                    ASKED,
                    "C:\\" + std::string(76, 'L') + "\\HH",
                    "C:\\" + std::string(76, 'L') + "\\HH"}),
    [](const auto& row) { return std::string(row.param.name); });

// The longest full name DOS keeps for a current directory, 66 characters,
// reached by a relative answer: the commands stay far below 123 characters.
TEST(AnswerKinds, DeepestDirectoryFromARelativeAnswer) {
  std::string dir = "C:";
  std::vector<std::string> directories;
  for (int i = 0; i < 6; ++i) {
    dir += "\\DEEPNAME";
    directories.push_back(dir);
  }
  dir += "\\ABCDE.XYZ";
  directories.push_back(dir);
  ASSERT_EQ(dir.size(), 66u);
  start(directories, dir.substr(3) + "\r\n\r");
  EXPECT_EQ(sim::run_program(), 13);
  ASSERT_EQ(runs.size(), ROWS.size());
  EXPECT_EQ(runs[0].command, "EXPLODE A:\\" + ROWS[0] + ".CMP " + dir + "\\" + ROWS[0] + ".WAV");
  EXPECT_EQ(runs[0].destination, dir + "\\" + ROWS[0] + ".WAV");
}

// A DOS that makes the answer current but cannot name its directory: the
// answer fails, and a full name, which needs no name from DOS, passes.
TEST(AnswerKinds, NoNameFromDosFailsTheAnswer) {
  start({"C:\\WIN31"}, "WIN31\r\nC:\\WIN31\r\n\r");
  sim::dos().failing = {sim::call::current_dir};
  EXPECT_EQ(sim::run_program(), 13);
  EXPECT_EQ(sim::dos().output, missing("C:\\WINDOWS") + missing("WIN31") + progress_lines() + END_PROMPT);
  ASSERT_EQ(runs.size(), ROWS.size());
  EXPECT_EQ(runs[0].destination, "C:\\WIN31\\" + ROWS[0] + ".WAV");
}

// A redirector that lets names with any character pass the directory test,
// and has directories of those names: the installer itself must refuse the
// characters that the command interpreter would take as redirection or a
// pipe.
TEST(AnswerKinds, RedirectionCharactersAreRefusedWhereDosLetsThemPass) {
  const std::vector<std::string> hostile = {"C:\\WIN>C:\\PWNED.TXT", "C:\\WIN>>C:\\PWNED.TXT", "C:\\WIN<C:\\IN.TXT",
                                            "C:\\WIN|ECHO", "WIN>PWNED.TXT"};
  std::string input;
  std::string messages = missing("C:\\WINDOWS");
  for (const std::string& answer : hostile) {
    input += answer + "\r\n";
    messages += missing(answer);
  }
  start({"C:\\WIN"}, input + "C:\\WIN\r\n\r");
  sim::dos().lax_directory_names = true;
  for (const std::string& answer : hostile)
    sim::dos().directories.insert(sim::resolve(answer));
  EXPECT_EQ(sim::run_program(), 13);
  EXPECT_EQ(sim::dos().output, messages + progress_lines() + END_PROMPT);
  ASSERT_EQ(runs.size(), ROWS.size());
  for (const unpack_run& r : runs)
    EXPECT_EQ(r.command.find_first_of("<>|"), std::string::npos) << r.command;
  EXPECT_EQ(sim::dos().current_dir['C'], "\\WIN");
}

// Wildcards, where DOS would take the first directory that matches them:
// refused by the installer itself, as the command characters are.
TEST(AnswerKinds, WildcardsAreRefusedWhereDosMatchesThem) {
  const std::vector<std::string> wild = {"C:\\WIN3?", "C:\\WIN*", "WIN3?", "C:\\*.*", "?"};
  std::string input, messages = missing("C:\\WINDOWS");
  for (const std::string& answer : wild) {
    input += answer + "\r\n";
    messages += missing(answer);
  }
  start({"C:\\WIN30", "C:\\WIN31"}, input + "C:\\WIN31\r\n\r");
  sim::dos().wildcards_match = true;
  EXPECT_EQ(sim::run_program(), 13);
  EXPECT_EQ(sim::dos().output, messages + progress_lines() + END_PROMPT);
  ASSERT_EQ(runs.size(), ROWS.size());
  EXPECT_EQ(runs[0].destination, "C:\\WIN31\\NOW_WHAT.WAV");
  EXPECT_EQ(sim::dos().current_dir['C'], "\\WIN31");
}

// The knob the test above stands on: with it, 3Bh takes C:\WIN3? as the
// first match.
TEST(AnswerKinds, SimulatedDosMatchesWildcardsInTheDirectoryTest) {
  start({"C:\\WIN30", "C:\\WIN31"}, "");
  sim::dos().wildcards_match = true;
  EXPECT_EQ(raw::change_dir("C:\\WIN3?"), 0);
  EXPECT_EQ(sim::dos().current_dir['C'], "\\WIN30");
}

// A directory whose name DOS cannot give within 80 bytes (one a lax 3Bh
// took): a relative answer that reaches it is refused, never cut.
TEST(AnswerKinds, NameThatDoesNotFitIsRefused) {
  const std::string deep = std::string(85, 'D');
  start({"C:\\" + deep, "C:\\WIN"}, deep + "\r\nC:\\WIN\r\n\r");
  EXPECT_EQ(sim::run_program(), 13);
  EXPECT_EQ(sim::dos().output, missing("C:\\WINDOWS") + missing(deep) + progress_lines() + END_PROMPT);
  ASSERT_EQ(runs.size(), ROWS.size());
  EXPECT_EQ(runs[0].destination, "C:\\WIN\\NOW_WHAT.WAV");
}

// Input that never ends a line (DOSBox's NUL device gives zero bytes for
// ever): the answer counts as end of input.
TEST(AnswerKinds, InputWithoutLineEndsEndsTheDialogue) {
  for (bool console : {false, true}) {
    SCOPED_TRACE(console ? "device" : "file");
    start({}, std::string(100000, '\0'));
    sim::dos().input_is_device = console;
    EXPECT_EQ(sim::run_program(), 3);
    EXPECT_EQ(sim::dos().output, missing("C:\\WINDOWS") + installer_fixture::GAVE_UP);
    EXPECT_TRUE(runs.empty());
    EXPECT_LT(sim::dos().input_position, 40000u) << "read on far past the bound";
  }
}

// Answers from a redirected file that runs out, on a DOS that returns end
// of file there (DOSBox) and on one that raises a critical error ("Out of
// input", MS-DOS 4.00), whose prompt would wait for a key at the console:
// the installer ends the same way on both, and the final key at the end of
// the file is NO_KEY, not what 07h leaves in AL.
TEST(AnswerKinds, RedirectedAnswersThatRunOut) {
  struct row {
    const char* name;
    std::vector<std::string> directories;
    std::string input;
    int status;
    std::string output;
  };
  const row rows[] = {
      {"no_directory_given",
       {},
       "C:\\NOPE\r\n",
       3,
       missing("C:\\WINDOWS") + missing("C:\\NOPE") + installer_fixture::GAVE_UP},
      {"nothing_for_the_key",
       {"C:\\WIN31"},
       "C:\\WIN31\r\n",
       dos::NO_KEY,
       missing("C:\\WINDOWS") + progress_lines() + END_PROMPT},
      {"key_read_from_the_file",
       {"C:\\WIN31"},
       "C:\\WIN31\r\nx",
       'x',
       missing("C:\\WINDOWS") + progress_lines() + END_PROMPT},
  };
  for (const row& r : rows)
    for (bool ms_dos : {false, true}) {
      SCOPED_TRACE(std::string(r.name) + (ms_dos ? ", MS-DOS" : ", DOSBox"));
      start(r.directories, r.input);
      sim::dos().input_end_is_critical = ms_dos;
      int status = -1;
      try {
        status = sim::run_program();
      } catch (const sim::prompt_left_waiting& p) {
        ADD_FAILURE() << "DOS asks at the console: " << p.what;
        continue;
      }
      EXPECT_EQ(status, r.status);
      EXPECT_EQ(sim::dos().output, r.output);
      EXPECT_EQ(sim::dos().critical_catches, 0) << "the handler was left in place";
    }
}

}  // namespace
