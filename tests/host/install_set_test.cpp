// INSTALL with a set of three disks (install_set_list.cpp) over the
// simulated DOS: it runs the first disk's installers, asks for each next
// disk by its number, reads the disk's mark, says so when the drive holds
// another disk of the set, one of another package or none, and goes on only
// with the right one; Esc, Ctrl-C and the end of redirected answers stop it
// before the disk, and every installer runs from the disk it belongs to.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "sim_dos.h"

namespace {

const std::string MARK = "1F2E3D4C";
constexpr int NONE = 0;     // the drive holds no disk
constexpr int FOREIGN = 9;  // a disk of another package, its mark another set's

std::string mark_of(int disk) { return "SET " + MARK + " DISK " + std::to_string(disk) + " OF 3\r\n"; }

// Puts disk (1 to 3, NONE or FOREIGN) into drive A:.
void insert(sim::machine& m, int disk) {
  for (auto f = m.files.begin(); f != m.files.end();)
    f = f->first.rfind("A:\\", 0) == 0 ? m.files.erase(f) : std::next(f);
  m.not_ready.erase('A');
  if (disk == NONE) {
    m.not_ready.insert('A');
    return;
  }
  const std::string mark = disk == FOREIGN ? "SET 00000000 DISK 2 OF 3\r\n" : mark_of(disk);
  m.files["A:\\DISK.ID"].data.assign(mark.begin(), mark.end());
  m.files["A:\\INSTALL.EXE"].data = {1};
}

struct set_case {
  const char* name;
  std::vector<int> inserted;     // the disk put in before each key of INSTALL's prompts
  std::string keys;              // the keys pressed at them (redirected input)
  std::vector<std::string> ran;  // each installer with the disk it ran from: "WAVINST@1"
  std::string said;              // INSTALL's lines
  int status;
};

const std::string ASK2 = "Insert disk 2 of 3 in drive A: and press a key (Esc ends INSTALL). \r\n";
const std::string ASK3 = "Insert disk 3 of 3 in drive A: and press a key (Esc ends INSTALL). \r\n";
const std::string ENDED =
    "INSTALL has ended.\r\nA file is installed only where EXPLODE said Expanded for it above.\r\n";
const std::vector<std::string> EVERY = {"WAVINST@1", "HLPINST@1", "WAVINST@2", "MORE@2", "LAST@3"};

class InstallSet : public ::testing::TestWithParam<set_case> {};

TEST_P(InstallSet, AsksForEachDiskAndGoesOnWithTheRightOne) {
  const set_case& c = GetParam();
  sim::reset();
  sim::machine& m = sim::dos();
  m.current_drive = 'C';
  m.output_is_device = false;
  m.environment = sim::environment_block({"COMSPEC=Z:\\COMMAND.COM"}, "A:\\INSTALL.EXE");
  m.input = c.keys;
  insert(m, 1);
  size_t key = 0;
  int held = 1;
  m.on_key = [&](sim::machine& mm) {
    if (key < c.inserted.size()) {
      held = c.inserted[key++];
      insert(mm, held);
    }
  };
  std::vector<std::string> ran;
  m.child = [&](sim::machine& mm, const sim::exec_record& e) {
    const std::string name = e.program.substr(3, e.program.find('.') - 3);
    if (name != "WINPROBE")
      ran.push_back(name + "@" + std::to_string(held));
    mm.child_ended = 0;
  };
  EXPECT_EQ(sim::run_program(), c.status);
  EXPECT_EQ(ran, c.ran);
  // Each installer's key prompt gets its line end from INSTALL: "\r\n" a run.
  EXPECT_EQ(m.output, c.said);
  EXPECT_EQ(m.current_drive, 'C');
  EXPECT_EQ(m.critical_catches, 0);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, InstallSet,
    ::testing::Values(
        set_case{"each_disk_in_turn", {2, 3}, "\r\r", EVERY, "\r\n\r\n" + ASK2 + "\r\n\r\n" + ASK3 + "\r\n" + ENDED, 0},
        set_case{"the_wrong_disk_once",
                 {3, 2, 3},
                 "\r\r\r",
                 EVERY,
                 "\r\n\r\n" + ASK2 + "That is disk 3 of the set.\r\n" + ASK2 + "\r\n\r\n" + ASK3 + "\r\n" + ENDED,
                 0},
        set_case{"no_disk_then_another_package",
                 {NONE, FOREIGN, 2, 3},
                 "\r\r\r\r",
                 EVERY,
                 "\r\n\r\n" + ASK2 + "Drive A: holds no disk of this set.\r\n" + ASK2 +
                     "Drive A: holds no disk of this set.\r\n" + ASK2 + "\r\n\r\n" + ASK3 + "\r\n" + ENDED,
                 0},
        // The first disk again, then Esc: nothing of disks 2 and 3 runs.
        set_case{"escape_ends_it",
                 {1, 1},
                 "\r\x1b",
                 {"WAVINST@1", "HLPINST@1"},
                 "\r\n\r\n" + ASK2 + "That is disk 1 of the set.\r\n" + ASK2 +
                     "INSTALL was stopped before disk 2: its files were not installed.\r\n" + ENDED,
                 4},
        set_case{"ctrl_c_ends_it",
                 {2, 3},
                 "\r\x03",
                 {"WAVINST@1", "HLPINST@1", "WAVINST@2", "MORE@2"},
                 "\r\n\r\n" + ASK2 + "\r\n\r\n" + ASK3 +
                     "INSTALL was stopped before disk 3: its files were not installed.\r\n" + ENDED,
                 4},
        // Redirected answers that end: no key can come, so it stops
        // rather than ask for ever.
        set_case{"answers_run_out",
                 {3},
                 "\r",
                 {"WAVINST@1", "HLPINST@1"},
                 "\r\n\r\n" + ASK2 + "That is disk 3 of the set.\r\n" + ASK2 +
                     "INSTALL was stopped before disk 2: its files were not installed.\r\n" + ENDED,
                 4}),
    [](const auto& row) { return std::string(row.param.name); });

}  // namespace
