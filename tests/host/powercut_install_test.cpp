// A whole WAVINST run over an existing installation, with the real EXPLODE
// as the child of each row, and the power going at every DOS call of it in
// turn: each sound holds its old bytes or its new ones (or, between two
// renames, waits under a set's name), and the same installation run again
// leaves every new sound in place and nothing of EXPLODE's pattern.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cmp/encode.h"
#include "explode_fixture.h"
#include "installer/install_table.h"
#include "payload_list.h"
#include "sim_dos.h"

// EXPLODE's entry, built into this binary under another name.
int explode_entry();

namespace {

using explode_fixture::DATE;
using explode_fixture::leftovers_beyond_unproven;
using explode_fixture::of_explode_pattern;
using explode_fixture::TIME;

const std::string WINDOWS = "C:\\WINDOWS\\";
const std::string COMMAND_PREFIX = "/c EXPLODE";
const std::vector<uint8_t> WIN_INI = {'[', 'w', ']'};

struct row {
  std::string source, destination;
  std::vector<uint8_t> old_bytes, new_bytes, cmp;
};

std::vector<row> rows() {
  std::vector<row> out;
  for (int i = 0; i < MAX_INSTALL_FILES && install_table.names[i] != nullptr; ++i) {
    row r;
    const std::string name = install_table.names[i];
    r.source = "A:\\" + name + ".CMP";
    r.destination = WINDOWS + name + "." + install_table.extensions[i];
    r.old_bytes = std::vector<uint8_t>(name.begin(), name.end());
    uint32_t seed = uint32_t(i + 1);
    for (int k = 0; k < 1500 + 300 * i; ++k) {
      seed = seed * 1103515245u + 12345u;
      r.new_bytes.push_back(uint8_t(k % 7 == 0 ? seed >> 16 : k / 5));
    }
    EXPECT_TRUE(cmp_encode_best(r.new_bytes.data(), r.new_bytes.size(), DATE, TIME, &r.cmp));
    out.push_back(r);
  }
  return out;
}

// The interpreter's part of "/c EXPLODE source destination": EXPLODE's
// entry with the rest as its command tail.
void run_explode(sim::machine& m, const sim::exec_record& record) {
  const std::string line = record.tail.substr(1, uint8_t(record.tail[0]));
  ASSERT_EQ(line.rfind(COMMAND_PREFIX, 0), 0u) << line;
  const std::string own_tail = m.command_tail;
  m.command_tail = line.substr(COMMAND_PREFIX.size());
  explode_entry();
  m.command_tail = own_tail;
}

// The installer as the user starts it from the floppy, C:\WINDOWS present,
// "a" for the last key.
void start_installer() {
  sim::dos().input = "a";
  sim::dos().output_is_device = false;
  sim::dos().child = run_explode;
}

void set_up(const std::vector<row>& table) {
  sim::reset();
  sim::dos().directories.insert("C:\\WINDOWS");
  sim::dos().files[WINDOWS + "WIN.INI"].data = WIN_INI;
  for (const row& r : table) {
    sim::dos().files[r.source].data = r.cmp;
    sim::dos().files[r.destination].data = r.old_bytes;
  }
  start_installer();
}

void expect_old_or_new(const row& r) {
  auto& files = sim::dos().files;
  auto d = files.find(r.destination);
  if (d != files.end()) {
    EXPECT_TRUE(d->second.data == r.old_bytes || d->second.data == r.new_bytes) << "half-written";
    return;
  }
  EXPECT_TRUE(explode_fixture::old_waits_beside_new(WINDOWS, r.old_bytes, r.new_bytes))
      << "gone, and its old bytes are not waiting beside the new ones";
}

TEST(InstallCut, AtEveryCallThenTheSameInstallationFinishes) {
  const std::vector<row> table = rows();
  ASSERT_EQ(table.size(), payload_files("WAVINST").size());
  set_up(table);
  ASSERT_EQ(sim::run_program(), 'a');
  for (const row& r : table)
    ASSERT_EQ(sim::dos().files[r.destination].data, r.new_bytes) << r.destination;
  const long calls = sim::dos().calls;
  ASSERT_GT(calls, 100);
  for (long n = 1; n <= calls; ++n) {
    SCOPED_TRACE("cut at call " + std::to_string(n) + " of " + std::to_string(calls));
    set_up(table);
    sim::dos().cut_at_call = n;
    ASSERT_EQ(sim::run_program(), sim::CUT);
    for (const row& r : table) {
      SCOPED_TRACE(r.destination);
      expect_old_or_new(r);
    }
    // Run with the floppy out, every expansion fails, but each EXPLODE
    // settles what was left: every sound is back, old or new.
    sim::reboot();
    for (const row& r : table)
      sim::dos().files.erase(r.source);
    start_installer();
    EXPECT_EQ(sim::run_program(), 'a');
    for (const row& r : table) {
      SCOPED_TRACE(r.destination + " with the floppy out");
      ASSERT_TRUE(sim::dos().files.count(r.destination)) << "not put back";
      expect_old_or_new(r);
    }
    // Only a new file without its note may wait for a run that expands.
    for (const std::string& name : leftovers_beyond_unproven())
      ADD_FAILURE() << name << " left over with the floppy out";
    sim::reboot();
    for (const row& r : table)
      sim::dos().files[r.source].data = r.cmp;
    start_installer();
    EXPECT_EQ(sim::run_program(), 'a');
    for (const row& r : table) {
      ASSERT_TRUE(sim::dos().files.count(r.destination)) << r.destination;
      EXPECT_EQ(sim::dos().files[r.destination].data, r.new_bytes) << r.destination;
      EXPECT_NE(sim::dos().output.find("Expanded " + r.source + " to " + r.destination + "\r\n"), std::string::npos)
          << sim::dos().output;
    }
    for (const auto& f : sim::dos().files)
      EXPECT_FALSE(of_explode_pattern(f.first)) << f.first << " left over";
    EXPECT_EQ(sim::dos().files[WINDOWS + "WIN.INI"].data, WIN_INI);
  }
}

}  // namespace
