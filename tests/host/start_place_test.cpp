// Where the installer was started from, and whether each unpack command
// still reaches EXPLODE and the .CMP files: from the floppy's root (the
// plain command), a copy of the disk on C:, a subdirectory of the floppy,
// another drive's prompt, an answer on the source drive. The simulated DOS
// resolves each command's names at the moment it runs, as the command
// interpreter and EXPLODE would.
#include <gtest/gtest.h>

#include <cctype>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "dos/services.h"
#include "installer/driver.h"
#include "installer/unpack.h"
#include "installer_fixture.h"
#include "sim_dos.h"

namespace {

using namespace installer_fixture;

// What one command reaches while it runs: the program the interpreter
// starts (a bare EXPLODE from the current directory of the current drive,
// as it looks there before the PATH), the source and the destination.
struct reached {
  std::string command;
  std::string program;
  std::string source;
  std::string destination;
};

std::vector<reached> runs;

void record(sim::machine&, const sim::exec_record& e) {
  const std::string command = e.tail.substr(4, e.tail.size() - 5);
  std::istringstream in(command);
  std::vector<std::string> words;
  for (std::string w; in >> w;)
    words.push_back(w);
  if (words.size() != 3) {
    runs.push_back({command, "not three words", "", ""});
    return;
  }
  runs.push_back({command, sim::resolve(words[0] + ".EXE"), sim::resolve(words[1]), sim::resolve(words[2])});
}

struct start_case {
  const char* name;
  std::string program;  // the path DOS gives the program
  char current_drive;
  std::map<char, std::string> current;  // current directory per drive, "\" or "\DISK"
  std::vector<std::string> directories;
  std::vector<std::string> files;  // besides a .CMP for every row in the program's directory
  std::string input;
  std::vector<std::string> expected;  // the commands
  std::string landed_in;              // the directory the destinations name
};

class StartPlace : public ::testing::TestWithParam<start_case> {};

TEST_P(StartPlace, EveryCommandReachesExplodeAndTheSources) {
  const start_case& c = GetParam();
  sim::reset();
  runs.clear();
  sim::machine& m = sim::dos();
  for (const std::string& d : c.directories)
    m.directories.insert(d);
  m.current_drive = c.current_drive;
  for (const auto& d : c.current)
    m.current_dir[d.first] = d.second;
  std::string program_dir = c.program.substr(0, c.program.rfind('\\') + 1);
  for (char& ch : program_dir)
    ch = char(std::toupper(static_cast<unsigned char>(ch)));
  for (const std::string& row : ROWS)
    m.files[program_dir + row + ".CMP"].data = {1};
  for (const std::string& f : c.files)
    m.files[f].data = {1};
  m.environment = sim::environment_block({"PATH=Z:\\", "COMSPEC=Z:\\COMMAND.COM"}, c.program.c_str());
  m.input = c.input + "a";
  m.output_is_device = false;
  m.child = record;
  ASSERT_EQ(sim::run_program(), 'a') << m.output;
  EXPECT_EQ(m.current_drive, c.current_drive) << "the current drive is never changed";
  ASSERT_EQ(runs.size(), ROWS.size()) << m.output;
  for (size_t i = 0; i < runs.size(); ++i) {
    SCOPED_TRACE(ROWS[i]);
    EXPECT_EQ(runs[i].command, c.expected[i]);
    EXPECT_EQ(runs[i].source, program_dir + ROWS[i] + ".CMP");
    EXPECT_EQ(runs[i].destination, c.landed_in + "\\" + ROWS[i] + ".WAV");
    // Where the program's directory holds EXPLODE.EXE, the command must
    // start that one (else the word is left to the PATH).
    if (m.files.count(program_dir + "EXPLODE.EXE"))
      EXPECT_EQ(runs[i].program, program_dir + "EXPLODE.EXE");
  }
}

const std::vector<std::string> HERE = {"A:\\EXPLODE.EXE"};

INSTANTIATE_TEST_SUITE_P(Cases, StartPlace,
                         ::testing::Values(
                             // The main road: A:WAVINST or A:\WAVINST at A:\> — the plain commands.
                             start_case{"main_road",
                                        "A:\\WAVINST.EXE",
                                        'A',
                                        {},
                                        {"C:\\WINDOWS"},
                                        HERE,
                                        "",
                                        commands_for("A:", "C:\\WINDOWS"),
                                        "C:\\WINDOWS"},
                             // a:\wavinst typed at A:\>: DOS may give the path in the case
                             // typed, and names the current directory in upper case.
                             start_case{"main_road_typed_in_lower_case",
                                        "a:\\wavinst.exe",
                                        'A',
                                        {},
                                        {"C:\\WINDOWS"},
                                        HERE,
                                        "",
                                        commands_for("a:", "C:\\WINDOWS"),
                                        "C:\\WINDOWS"},
                             start_case{"main_road_with_an_answer",
                                        "A:\\WAVINST.EXE",
                                        'A',
                                        {},
                                        {"C:\\WIN31"},
                                        HERE,
                                        "C:\\WIN31\r\n",
                                        commands_for("A:", "C:\\WIN31"),
                                        "C:\\WIN31"},
                             // The root as the answer: one backslash before each file's name.
                             start_case{"main_road_root_answer",
                                        "A:\\WAVINST.EXE",
                                        'A',
                                        {},
                                        {},
                                        HERE,
                                        "C:\\\r\n",
                                        commands_for("A:", "C:\\"),
                                        "C:"},
                             // A copy of the disk in C:\DISK, started there, the answer on C:.
                             start_case{"copy_on_c",
                                        "C:\\DISK\\WAVINST.EXE",
                                        'C',
                                        {{'C', "\\DISK"}},
                                        {"C:\\DISK", "C:\\WIN31"},
                                        {"C:\\DISK\\EXPLODE.EXE"},
                                        "C:\\WIN31\r\n",
                                        commands_for("C:\\DISK\\", "C:\\WIN31", "C:\\DISK\\EXPLODE"),
                                        "C:\\WIN31"},
                             // The same copy without EXPLODE.EXE beside it: the word, for the PATH.
                             start_case{"copy_on_c_without_explode",
                                        "C:\\DISK\\WAVINST.EXE",
                                        'C',
                                        {{'C', "\\DISK"}},
                                        {"C:\\DISK", "C:\\WIN31"},
                                        {},
                                        "C:\\WIN31\r\n",
                                        commands_for("C:\\DISK\\", "C:\\WIN31"),
                                        "C:\\WIN31"},
                             // Installing into the program's own directory keeps it current: plain.
                             start_case{"into_its_own_directory",
                                        "C:\\DISK\\WAVINST.EXE",
                                        'C',
                                        {{'C', "\\DISK"}},
                                        {"C:\\DISK"},
                                        {"C:\\DISK\\EXPLODE.EXE"},
                                        "C:\\DISK\r\n",
                                        commands_for("C:", "C:\\DISK"),
                                        "C:\\DISK"},
                             // An answer on the source drive moves its current directory.
                             start_case{"answer_on_the_source_drive",
                                        "A:\\WAVINST.EXE",
                                        'A',
                                        {},
                                        {"A:\\SUB"},
                                        HERE,
                                        "A:\\SUB\r\n",
                                        commands_for("A:\\", "A:\\SUB", "A:\\EXPLODE"),
                                        "A:\\SUB"},
                             start_case{"relative_answer_on_the_source_drive",
                                        "A:\\WAVINST.EXE",
                                        'A',
                                        {},
                                        {"A:\\SUB"},
                                        HERE,
                                        "SUB\r\n",
                                        commands_for("A:\\", "A:\\SUB", "A:\\EXPLODE"),
                                        "A:\\SUB"},
                             // A:\SUB\WAVINST typed at A:\>.
                             start_case{"subdirectory_from_the_root",
                                        "A:\\SUB\\WAVINST.EXE",
                                        'A',
                                        {},
                                        {"A:\\SUB", "C:\\WINDOWS"},
                                        {"A:\\SUB\\EXPLODE.EXE", "A:\\EXPLODE.EXE"},
                                        "",
                                        commands_for("A:\\SUB\\", "C:\\WINDOWS", "A:\\SUB\\EXPLODE"),
                                        "C:\\WINDOWS"},
                             // A:\WAVINST typed at C:\>.
                             start_case{"from_another_drive",
                                        "A:\\WAVINST.EXE",
                                        'C',
                                        {},
                                        {"C:\\WINDOWS"},
                                        HERE,
                                        "",
                                        commands_for("A:\\", "C:\\WINDOWS", "A:\\EXPLODE"),
                                        "C:\\WINDOWS"},
                             // The floppy's current directory is elsewhere than the program's.
                             start_case{"source_drive_elsewhere",
                                        "A:\\WAVINST.EXE",
                                        'A',
                                        {{'A', "\\SUB"}},
                                        {"A:\\SUB", "C:\\WINDOWS"},
                                        HERE,
                                        "",
                                        commands_for("A:\\", "C:\\WINDOWS", "A:\\EXPLODE"),
                                        "C:\\WINDOWS"}),
                         [](const auto& row) { return std::string(row.param.name); });

// The directory part of the program's path, which the commands put in front.
TEST(StartPlace, ProgramDirectoryIsThePathUpToItsLastBackslash) {
  struct row {
    const char* name;
    const char* path;
    const char* dir;
  };
  const row rows[] = {{"root", "A:\\WAVINST.EXE", "A:\\"},
                      {"subdirectory", "C:\\DISK\\SUB\\WAVINST.EXE", "C:\\DISK\\SUB\\"},
                      {"leading_blanks", "  A:\\WAVINST.EXE", "A:\\"},
                      {"no_drive", "WAVINST.EXE", ""},
                      {"drive_relative", "A:WAVINST.EXE", ""},
                      {"empty", "", ""}};
  for (const row& r : rows) {
    SCOPED_TRACE(r.name);
    char dir[dos::PROGRAM_DIR_SIZE];
    std::fill(dir, dir + dos::PROGRAM_DIR_SIZE, '#');
    dos::take_program_dir(r.path, dir);
    EXPECT_EQ(std::string(dir), r.dir);
  }
}

// The longest program directory with which every command still runs:
// EXPLODE by its path and the sources by the directory make a row's command
// 28 characters, twice its name and twice the directory with C:\WINDOWS,
// so the rows of the list's longest name are the first too long for 123.
TEST(StartPlace, LongestProgramDirectoryThatFits) {
  const size_t longest = longest_row();
  const size_t fits = (dos::MAX_COMMAND - 28 - 2 * longest) / 2;
  for (size_t length : {fits, fits + 1}) {
    SCOPED_TRACE(length);
    std::string dir = "C:\\" + std::string(length - 4, 'P') + "\\";
    ASSERT_EQ(dir.size(), length);
    sim::reset();
    runs.clear();
    sim::machine& m = sim::dos();
    m.directories.insert(dir.substr(0, dir.size() - 1));
    m.directories.insert("C:\\WINDOWS");
    m.files[dir + "EXPLODE.EXE"].data = {1};
    const std::string program = dir + "WAVINST.EXE";
    m.environment = sim::environment_block({"PATH=Z:\\", "COMSPEC=Z:\\COMMAND.COM"}, program.c_str());
    m.input = "a";
    m.output_is_device = false;
    m.child = record;
    ASSERT_EQ(sim::run_program(), 'a');
    const std::vector<std::string> all = commands_for(dir, "C:\\WINDOWS", dir + "EXPLODE");
    std::vector<std::string> commands;
    std::string output;
    for (size_t i = 0; i < ROWS.size(); ++i) {
      EXPECT_EQ(all[i].size(), 28 + 2 * ROWS[i].size() + 2 * length);
      output += ROWS[i] + ".WAV\r\n";
      // A row of the longest name cannot run one character past the fit,
      // and says so.
      if (all[i].size() > dos::MAX_COMMAND) {
        EXPECT_EQ(length, fits + 1);
        EXPECT_EQ(ROWS[i].size(), longest);
        output += ROWS[i] + ".WAV" + TOO_LONG;
      } else {
        commands.push_back(all[i]);
      }
    }
    EXPECT_EQ(commands.size() == ROWS.size(), length == fits) << "the limit is not where the rows' names put it";
    EXPECT_EQ(m.output, output + END_PROMPT);
    std::vector<std::string> run;
    for (const reached& r : runs)
      run.push_back(r.command);
    EXPECT_EQ(run, commands);
  }
}

}  // namespace
