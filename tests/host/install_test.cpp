// INSTALL over the simulated DOS: from wherever and however it is started,
// it runs the disk's own WINPROBE and installers (those beside it, never a
// same-named program of the current directory), with the disk's drive
// current while they run and the user's drive current again at the end; it
// stops with a line of its own when WINPROBE cannot answer, and each line
// fits an 80-column screen.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "payload_list.h"
#include "sim_dos.h"

namespace {

// The installers in the order of their first rows in the list.
std::vector<std::string> installers() { return payload_programs(); }

const std::string ENDED =
    "INSTALL has ended.\r\nA file is installed only where EXPLODE said Expanded for it above.\r\n";
const std::string NO_PROBE = "WINPROBE could not run: nothing has been installed.\r\n";
const std::string WINDOWS = "Windows is running. Leave Windows and run INSTALL again from plain DOS.\r\n";

// What a child leaves for 4Dh: AH how it ended, AL its return code.
struct child_does {
  uint16_t ended = 0;
};

// One program started: its path and the current drive while it ran.
struct started {
  std::string program;
  char drive;
};

struct install_case {
  const char* name;
  std::string path;                            // the path DOS gives INSTALL ("" before DOS 3.0)
  char drive;                                  // current when the user typed it
  std::map<std::string, child_does> children;  // by base name; absent: ends with 0
  std::string dir;                             // where the programs must come from
  bool installers_run;
  std::string output;  // besides the installers' line ends
  int status;
};

std::vector<started> runs;

int run(const install_case& c) {
  sim::reset();
  runs.clear();
  sim::machine& m = sim::dos();
  m.directories.insert("B:\\");
  m.directories.insert("D:\\");
  m.directories.insert("C:\\DISK");
  m.current_drive = c.drive;
  m.output_is_device = false;
  m.environment =
      sim::environment_block({"PATH=Z:\\", "COMSPEC=Z:\\COMMAND.COM"}, c.path.empty() ? nullptr : c.path.c_str());
  if (c.path.empty())
    m.version = 0x1402;  // DOS 2.20: no program path
  std::map<std::string, child_does> children = c.children;
  m.child = [&](sim::machine& mm, const sim::exec_record& e) {
    runs.push_back({e.program, mm.current_drive});
    const std::string name = e.program.substr(e.program.find_last_of("\\:") + 1);
    const std::string base = name.substr(0, name.find('.'));
    mm.child_ended = children.count(base) ? children[base].ended : 0;
    mm.output += "[" + base + "]";
  };
  return sim::run_program();
}

void expect_lines_fit(std::string output);

class Install : public ::testing::TestWithParam<install_case> {};

TEST_P(Install, RunsTheDisksOwnProgramsFromWhereItIs) {
  const install_case& c = GetParam();
  const int status = run(c);
  EXPECT_EQ(status, c.status);
  std::vector<std::string> want = {c.dir + "WINPROBE.EXE"};
  std::string output = "[WINPROBE]";
  if (c.installers_run)
    for (const std::string& p : installers()) {
      want.push_back(c.dir + p + ".EXE");
      output += "[" + p + "]\r\n";
    }
  output += c.output;
  std::vector<std::string> programs;
  for (const started& s : runs)
    programs.push_back(s.program);
  EXPECT_EQ(programs, want);
  EXPECT_EQ(sim::dos().output, output);
  expect_lines_fit(sim::dos().output);
  // The disk's drive while the installers run, the user's again after.
  const char disk = c.dir.size() >= 2 && c.dir[1] == ':' ? char(std::toupper(c.dir[0])) : c.drive;
  for (size_t i = 1; i < runs.size(); ++i)
    EXPECT_EQ(runs[i].drive, disk) << runs[i].program;
  EXPECT_EQ(sim::dos().current_drive, c.drive);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Install,
    ::testing::Values(
        install_case{"from_a_at_a", "A:\\INSTALL.EXE", 'A', {}, "A:\\", true, ENDED, 0},
        install_case{"from_b_at_c", "B:\\INSTALL.EXE", 'C', {}, "B:\\", true, ENDED, 0},
        // DOS may hand over the path in the case it was typed.
        install_case{"typed_in_lower_case", "b:\\install.exe", 'C', {}, "b:\\", true, ENDED, 0},
        install_case{"a_copy_on_d", "D:\\INSTALL.EXE", 'C', {}, "D:\\", true, ENDED, 0},
        install_case{"a_copy_in_c_disk", "C:\\DISK\\INSTALL.EXE", 'C', {}, "C:\\DISK\\", true, ENDED, 0},
        // Before DOS 3.0 no path: the programs of the current directory.
        install_case{"dos_2", "", 'A', {}, "", true, ENDED, 0},
        install_case{"windows_running", "A:\\INSTALL.EXE", 'C', {{"WINPROBE", {1}}}, "A:\\", false, WINDOWS, 1},
        install_case{"probe_short_of_memory", "A:\\INSTALL.EXE", 'C', {{"WINPROBE", {3}}}, "A:\\", false, NO_PROBE, 2},
        install_case{
            "probe_interrupted", "A:\\INSTALL.EXE", 'C', {{"WINPROBE", {0x0100}}}, "A:\\", false, NO_PROBE, 2}),
    [](const auto& row) { return std::string(row.param.name); });

// Every line INSTALL writes fits an 80-column screen without wrapping (the
// children's marks, "[WINPROBE]", are the test's own and left out).
void expect_lines_fit(std::string output) {
  for (size_t open; (open = output.find('[')) != std::string::npos;)
    output.erase(open, output.find(']', open) + 1 - open);
  size_t start = 0;
  for (size_t end; (end = output.find("\r\n", start)) != std::string::npos; start = end + 2)
    EXPECT_LE(end - start, 79u) << output.substr(start, end - start);
}

std::string base_of(const std::string& program) {
  const std::string name = program.substr(program.find_last_of("\\:") + 1);
  return name.substr(0, name.find('.'));
}

// Programs that cannot start, and an installer ended by Ctrl-C: each says
// so in a line of its own; the other installers run as ever, but after the
// one that was stopped.
TEST(Install, ProgramsThatCannotRun) {
  const std::vector<std::string> programs = installers();
  const std::string first = programs[0];
  struct row {
    const char* name;
    std::map<std::string, uint16_t> exec_errors;  // by base name
    uint16_t first_ended;                         // the first installer's 4Dh word
    std::string first_says;                       // in place of its own line end
    bool others_run;
    int status;
  };
  const row rows[] = {
      {"probe_missing", {{"WINPROBE", 2}}, 0, "", false, 2},
      {"probe_without_memory", {{"WINPROBE", 8}}, 0, "", false, 2},
      {"installer_missing", {{first, 2}}, 0, first + ".EXE could not run: its files were not installed.\r\n", true, 0},
      {"installer_without_memory",
       {{first, 8}},
       0,
       first + ".EXE could not run, for lack of memory: its files were not installed.\r\n",
       true,
       0},
      {"installer_interrupted",
       {},
       0x0103,
       "[" + first + "]\r\n" + first + ".EXE was stopped: INSTALL goes no further.\r\n",
       false,
       4},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.name);
    sim::reset();
    sim::machine& m = sim::dos();
    m.current_drive = 'C';
    m.output_is_device = false;
    m.environment = sim::environment_block({"COMSPEC=Z:\\COMMAND.COM"}, "A:\\INSTALL.EXE");
    m.exec_refuses = [&](const std::string& program) {
      const auto e = r.exec_errors.find(base_of(program));
      return e == r.exec_errors.end() ? uint16_t(0) : e->second;
    };
    m.child = [&](sim::machine& mm, const sim::exec_record& e) {
      const std::string base = base_of(e.program);
      mm.child_ended = base == first ? r.first_ended : 0;
      if (base != "WINPROBE")
        mm.output += "[" + base + "]";
    };
    EXPECT_EQ(sim::run_program(), r.status);
    std::string want;
    if (r.exec_errors.count("WINPROBE")) {
      want = NO_PROBE;
    } else {
      want = r.first_says.empty() ? "[" + first + "]\r\n" : r.first_says;
      for (size_t i = 1; r.others_run && i < programs.size(); ++i)
        want += "[" + programs[i] + "]\r\n";
      want += ENDED;
    }
    EXPECT_EQ(m.output, want);
    expect_lines_fit(m.output);
    EXPECT_EQ(m.current_drive, 'C');
  }
}

}  // namespace
