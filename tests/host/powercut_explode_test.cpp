// EXPLODE with the power going at every DOS call in turn, and what the
// next run makes of what was left: the destination holds the old file or
// the new one (or, between the two renames, the old one waits under its
// set's name), and after the same command again the new file is in place
// and nothing of EXPLODE's pattern is left. Also the settling of leftovers
// one situation at a time.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "cmp/encode.h"
#include "dos/files.h"
#include "explode/expand.h"
#include "explode_fixture.h"
#include "sim_dos.h"

namespace {

using namespace explode_fixture;

const std::string WINDOWS = "C:\\WINDOWS\\";

std::vector<uint8_t> packed() {
  std::vector<uint8_t> out;
  EXPECT_TRUE(cmp_encode_best(original().data(), original().size(), DATE, TIME, &out));
  return out;
}

std::vector<uint8_t> bytes(const std::string& text) { return std::vector<uint8_t>(text.begin(), text.end()); }

// Names beside the destination that look like EXPLODE's but are not its
// pattern: they must come through every run untouched.
const std::map<std::string, std::vector<uint8_t>> STRANGERS = {
    {WINDOWS + "WIN.INI", bytes("[windows]\r\n")}, {WINDOWS + "EXPL0000.TXT", bytes("a")},
    {WINDOWS + "EXPLORER.$$$", bytes("b")},        {WINDOWS + "EXPL00G0.$$$", bytes("c")},
    {WINDOWS + "EXPL0100.$$$", bytes("d")},        {WINDOWS + "XPL00000.$$$", bytes("e")},
    {WINDOWS + "EXPL000.$$$", bytes("f")},         {WINDOWS + "EXPL0000.$$X", bytes("g")},
};

void set_up_run(const std::vector<uint8_t>& cmp, bool old_destination) {
  set_up(cmp, old_destination);
  for (const auto& f : STRANGERS)
    sim::dos().files[f.first].data = f.second;
}

// The same command on the machine switched on again.
int run_again() {
  const std::string tail = sim::dos().command_tail;
  sim::reboot();
  sim::dos().command_tail = tail;
  sim::dos().output_is_device = false;
  return sim::run_program();
}

// Right after a cut: the old file (what the destination held before the
// run, if anything) or the new one under the destination's name; or none,
// with the old file under a set's name and that set's new file complete:
// the moment between the two renames.
void expect_old_or_new(const std::vector<uint8_t>* old) {
  auto& files = sim::dos().files;
  auto d = files.find(DESTINATION);
  if (d != files.end()) {
    EXPECT_TRUE(d->second.data == original() || (old && d->second.data == *old)) << "half-written";
    return;
  }
  if (!old)
    return;
  EXPECT_TRUE(old_waits_beside_new(WINDOWS, *old, original()))
      << "the destination is gone and its old file is not waiting beside the new one";
}

void expect_settled() {
  ASSERT_TRUE(sim::dos().files.count(DESTINATION));
  EXPECT_EQ(sim::dos().files[DESTINATION].data, original());
  EXPECT_EQ(sim::dos().files[DESTINATION].date, DATE);
  EXPECT_TRUE(temporary_files().empty()) << temporary_files().front();
  for (const auto& f : STRANGERS) {
    SCOPED_TRACE(f.first);
    ASSERT_TRUE(sim::dos().files.count(f.first));
    EXPECT_EQ(sim::dos().files[f.first].data, f.second);
  }
}

long calls_of_a_whole_run(const std::vector<uint8_t>& cmp, bool old_destination) {
  set_up_run(cmp, old_destination);
  EXPECT_EQ(sim::run_program(), 0);
  return sim::dos().calls;
}

class ExplodeCut : public ::testing::TestWithParam<bool> {};

TEST_P(ExplodeCut, AtEveryCallThenTheSameCommandFinishes) {
  const bool old_destination = GetParam();
  const std::vector<uint8_t> cmp = packed();
  const long calls = calls_of_a_whole_run(cmp, old_destination);
  ASSERT_GT(calls, 10);
  for (long n = 1; n <= calls; ++n) {
    SCOPED_TRACE("cut at call " + std::to_string(n));
    set_up_run(cmp, old_destination);
    sim::dos().cut_at_call = n;
    ASSERT_EQ(sim::run_program(), sim::CUT);
    expect_old_or_new(old_destination ? &OLD : nullptr);
    // The new file's entry held its first cluster once anything of it was
    // in the FAT: no cluster is lost for good.
    EXPECT_EQ(sim::dos().lost_clusters, 0);
    // A run that cannot expand (the floppy is out) still settles what was
    // left: the old file is back in its place, or the new one is there.
    const std::vector<uint8_t> source = sim::dos().files[SOURCE].data;
    sim::dos().files.erase(SOURCE);
    EXPECT_EQ(run_again(), 2);
    // A new file without its note stays until a run expands.
    EXPECT_TRUE(leftovers_beyond_unproven().empty()) << leftovers_beyond_unproven().front();
    if (old_destination)
      ASSERT_TRUE(sim::dos().files.count(DESTINATION)) << "the old file was not put back";
    expect_old_or_new(old_destination ? &OLD : nullptr);
    sim::dos().files[SOURCE].data = source;
    EXPECT_EQ(run_again(), 0) << sim::dos().output;
    EXPECT_EQ(sim::dos().output, "Expanded " + SOURCE + " to " + DESTINATION + "\r\n");
    expect_settled();
    // What CHKDSK would find: nothing, the leftover's chain freed with it.
    EXPECT_EQ(sim::stray_clusters(), 0);
  }
}

// The run that settles the leftovers can be cut too; the one after it
// still ends with the new file and nothing left over.
TEST_P(ExplodeCut, TheRunAfterACutCutAgain) {
  const bool old_destination = GetParam();
  const std::vector<uint8_t> cmp = packed();
  const long calls = calls_of_a_whole_run(cmp, old_destination);
  for (long first = 1; first <= calls; ++first) {
    set_up_run(cmp, old_destination);
    sim::dos().cut_at_call = first;
    ASSERT_EQ(sim::run_program(), sim::CUT);
    const sim::machine after_first = sim::dos();
    // What the destination holds for the second run: the old file may wait
    // under its set's name.
    const bool present = after_first.files.count(DESTINATION) != 0;
    const std::vector<uint8_t> before = present ? after_first.files.at(DESTINATION).data : OLD;
    ASSERT_EQ(run_again(), 0);
    const long second_calls = sim::dos().calls;
    for (long second = 1; second <= second_calls; ++second) {
      SCOPED_TRACE("cut at call " + std::to_string(first) + ", then at call " + std::to_string(second));
      sim::dos() = after_first;
      sim::dos().cut_at_call = 0;
      const std::string tail = sim::dos().command_tail;
      sim::reboot();
      sim::dos().command_tail = tail;
      sim::dos().cut_at_call = second;
      ASSERT_EQ(sim::run_program(), sim::CUT);
      expect_old_or_new(old_destination || present ? &before : nullptr);
      EXPECT_EQ(run_again(), 0);
      expect_settled();
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, ExplodeCut, ::testing::Values(true, false),
                         [](const auto& row) { return row.param ? "over_an_old_file" : "new_file"; });

// One leftover situation at a time: what the directory holds before a run
// that expands another file (C:\WINDOWS\OTHER.WAV) there, and what it must
// hold after.
struct leftover_case {
  const char* name;
  std::map<std::string, sim::file> before;  // names in C:\WINDOWS
  std::map<std::string, std::vector<uint8_t>> after;
  std::vector<std::string> directories = {};  // in C:\WINDOWS too
};

sim::file plain(const std::string& text, uint16_t attributes = 0) {
  sim::file f;
  f.data = bytes(text);
  f.attributes = attributes;
  return f;
}

const std::string NOTE_X = "X.WAV\r\n";

std::vector<leftover_case> leftover_cases() {
  return {
      {"new_file_alone_is_removed", {{"EXPL0000.$$$", plain("half")}}, {}},
      {"every_set_number",
       {{"EXPL0000.$$$", plain("a")}, {"EXPL007F.$$$", plain("b")}, {"EXPL00FF.$$$", plain("c")}},
       {}},
      {"old_back_when_the_new_never_came",
       {{"EXPL0003.$$N", plain(NOTE_X)}, {"EXPL0003.$$O", plain("old x")}, {"EXPL0003.$$$", plain("new x")}},
       {{"X.WAV", bytes("old x")}}},
      {"old_back_with_its_hidden_bit",
       {{"EXPL0003.$$N", plain(NOTE_X)}, {"EXPL0003.$$O", plain("old x", 2)}},
       {{"X.WAV", bytes("old x")}}},
      {"old_removed_once_the_new_is_in_place",
       {{"EXPL0004.$$N", plain(NOTE_X)}, {"EXPL0004.$$O", plain("old x")}, {"X.WAV", plain("new x")}},
       {{"X.WAV", bytes("new x")}}},
      {"note_alone_is_removed", {{"EXPL0005.$$N", plain(NOTE_X)}, {"X.WAV", plain("x")}}, {{"X.WAV", bytes("x")}}},
      {"empty_note_alone_is_removed", {{"EXPL0005.$$N", plain("")}, {"EXPL0005.$$$", plain("")}}, {}},
      {"old_without_a_note_stays", {{"EXPL0006.$$O", plain("whose?")}}, {{"EXPL0006.$$O", bytes("whose?")}}},
      {"old_with_an_empty_note_stays",
       {{"EXPL0007.$$N", plain("")}, {"EXPL0007.$$O", plain("whose?")}, {"EXPL0007.$$$", plain("new")}},
       {{"EXPL0007.$$N", {}}, {"EXPL0007.$$O", bytes("whose?")}}},
      {"note_without_line_end",
       {{"EXPL0008.$$N", plain("X.WAV")}, {"EXPL0008.$$O", plain("old")}},
       {{"EXPL0008.$$N", bytes("X.WAV")}, {"EXPL0008.$$O", bytes("old")}}},
      {"note_naming_another_directory",
       {{"EXPL0009.$$N", plain("..\\X.WAV\r\n")}, {"EXPL0009.$$O", plain("old")}},
       {{"EXPL0009.$$N", bytes("..\\X.WAV\r\n")}, {"EXPL0009.$$O", bytes("old")}}},
      {"note_naming_a_drive",
       {{"EXPL000A.$$N", plain("A:X.WAV\r\n")}, {"EXPL000A.$$O", plain("old")}},
       {{"EXPL000A.$$N", bytes("A:X.WAV\r\n")}, {"EXPL000A.$$O", bytes("old")}}},
      {"note_naming_its_own_set",
       {{"EXPL000D.$$N", plain("EXPL000D.$$N\r\n")}, {"EXPL000D.$$O", plain("old")}},
       {{"EXPL000D.$$N", bytes("EXPL000D.$$N\r\n")}, {"EXPL000D.$$O", bytes("old")}}},
      // Taking LF alone as the end would rename the old file to "X.WA".
      {"note_ending_in_lf_alone",
       {{"EXPL000E.$$N", plain("X.WAV\n")}, {"EXPL000E.$$O", plain("old")}},
       {{"EXPL000E.$$N", bytes("X.WAV\n")}, {"EXPL000E.$$O", bytes("old")}}},
      // A directory of the note's name is no new file in the old one's place.
      {"note_naming_a_directory",
       {{"EXPL000F.$$N", plain("SUB\r\n")}, {"EXPL000F.$$O", plain("old")}},
       {{"EXPL000F.$$N", bytes("SUB\r\n")}, {"EXPL000F.$$O", bytes("old")}},
       {"SUB"}},
      {"note_with_more_behind",
       {{"EXPL000B.$$N", plain(NOTE_X + "Y")}, {"EXPL000B.$$O", plain("old")}},
       {{"EXPL000B.$$N", bytes(NOTE_X + "Y")}, {"EXPL000B.$$O", bytes("old")}}},
      {"read_only_new_is_not_ours", {{"EXPL0000.$$$", plain("ro", 1)}}, {{"EXPL0000.$$$", bytes("ro")}}},
      {"hidden_new_is_not_ours", {{"EXPL0000.$$$", plain("h", 2)}}, {{"EXPL0000.$$$", bytes("h")}}},
      {"read_only_note_is_not_ours",
       {{"EXPL000C.$$N", plain(NOTE_X, 1)}, {"EXPL000C.$$O", plain("old")}},
       {{"EXPL000C.$$N", bytes(NOTE_X)}, {"EXPL000C.$$O", bytes("old")}}},
      {"system_note_is_not_ours",
       {{"EXPL0001.$$N", plain(NOTE_X, 4)}, {"EXPL0001.$$O", plain("old")}},
       {{"EXPL0001.$$N", bytes(NOTE_X)}, {"EXPL0001.$$O", bytes("old")}}},
  };
}

class Leftovers : public ::testing::TestWithParam<leftover_case> {};

TEST_P(Leftovers, SettledBesideTheDestination) {
  const leftover_case& c = GetParam();
  set_up(packed(), false);
  const std::string other = WINDOWS + "OTHER.WAV";
  sim::dos().command_tail = " " + SOURCE + " " + other;
  for (const auto& f : c.before)
    sim::dos().files[sim::resolve(WINDOWS + f.first)] = f.second;
  for (const std::string& d : c.directories)
    sim::dos().directories.insert(WINDOWS + d);
  // The same names in another directory are not beside the destination.
  sim::dos().directories.insert("C:\\ELSE");
  for (const auto& f : c.before)
    sim::dos().files["C:\\ELSE\\" + f.first] = f.second;
  EXPECT_EQ(sim::run_program(), 0) << sim::dos().output;
  EXPECT_EQ(sim::dos().files[other].data, original());
  std::map<std::string, std::vector<uint8_t>> now;
  for (const auto& f : sim::dos().files)
    if (f.first.rfind(WINDOWS, 0) == 0 && f.first != other)
      now[f.first.substr(WINDOWS.size())] = f.second.data;
  std::map<std::string, std::vector<uint8_t>> expected;
  for (const auto& f : c.after)
    expected[f.first] = f.second;
  EXPECT_EQ(now, expected);
  for (const auto& f : c.before)
    EXPECT_EQ(sim::dos().files["C:\\ELSE\\" + f.first].data, f.second.data) << "touched C:\\ELSE\\" << f.first;
}

INSTANTIATE_TEST_SUITE_P(Cases, Leftovers, ::testing::ValuesIn(leftover_cases()),
                         [](const auto& row) { return std::string(row.param.name); });

// What a run whose source proves damaged leaves: it settles what it can
// prove (a new file beside its note never held anything of its own), and
// keeps a new file without its note, which may be all that is left of a
// file an older EXPLODE set aside.
TEST(Leftovers, ARunThatFailsRemovesNothingItCannotProve) {
  struct row {
    const char* name;
    std::map<std::string, sim::file> before;
    std::map<std::string, std::vector<uint8_t>> after;
  };
  const row rows[] = {
      {"older_runs_file_without_its_note",
       {{"EXPL0001.$$$", plain("the only copy")}},
       {{"EXPL0001.$$$", bytes("the only copy")}}},
      {"new_file_beside_its_note",
       {{"EXPL0001.$$$", plain("new x")}, {"EXPL0001.$$N", plain(NOTE_X)}, {"X.WAV", plain("x")}},
       {{"X.WAV", bytes("x")}}},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.name);
    set_up(packed(), false);
    std::vector<uint8_t>& cmp = sim::dos().files[SOURCE].data;
    cmp.resize(cmp.size() / 2);
    for (const auto& f : r.before)
      sim::dos().files[WINDOWS + f.first] = f.second;
    EXPECT_EQ(sim::run_program(), 5) << sim::dos().output;
    std::map<std::string, std::vector<uint8_t>> now;
    for (const auto& f : sim::dos().files)
      if (f.first.rfind(WINDOWS, 0) == 0)
        now[f.first.substr(WINDOWS.size())] = f.second.data;
    EXPECT_EQ(now, r.after);
    // Once a run has expanded, the same leftover goes.
    sim::dos().files[SOURCE].data = packed();
    EXPECT_EQ(run_again(), 0) << sim::dos().output;
    EXPECT_TRUE(temporary_files().empty()) << temporary_files().front();
  }
}

// Call number of the n-th call of a kind (from 1) in the run just made.
long nth_call(sim::call kind, int n) {
  const std::vector<sim::call>& made = sim::dos().made;
  for (size_t i = 0; i < made.size(); ++i)
    if (made[i] == kind && --n == 0)
      return long(i) + 1;
  return 0;
}

// Two calls of one run over an old destination fail, then the machine is
// switched on again and the same command (or one with the floppy out) runs.
// Whatever the run could not finish, the next one does: no file of the set
// stays, and the destination holds its old bytes or its new ones.
TEST(Leftovers, TwoFailedCallsThenARerun) {
  set_up(packed(), true);
  ASSERT_EQ(sim::run_program(), 0);
  // Renames: the old file aside, the new one in its place; removes: the
  // old file, then the note (the settling before makes no call of either).
  const long aside = nth_call(sim::call::rename, 1), in_place = nth_call(sim::call::rename, 2);
  const long remove_old = nth_call(sim::call::remove, 1);
  ASSERT_TRUE(aside != 0 && in_place > aside && remove_old > in_place);
  struct row {
    const char* name;
    std::set<long> failing;
    int status;
    bool floppy_out_on_rerun;
    std::vector<uint8_t> after_rerun;
  };
  const row rows[] = {
      // The old file cannot be removed: its note must stay to say whose it is.
      {"remove_of_the_old_file_fails", {remove_old}, 0, true, original()},
      // The new file cannot take the name, nor the old one go back: the
      // note keeps the old one's name for the next run, which puts it back.
      {"put_back_fails_after_a_failed_rename", {in_place, in_place + 1}, 10, true, OLD},
      {"put_back_fails_then_the_same_command", {in_place, in_place + 1}, 10, false, original()},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.name);
    set_up(packed(), true);
    sim::dos().fail_at_calls = r.failing;
    EXPECT_EQ(sim::run_program(), r.status) << sim::dos().output;
    EXPECT_EQ(sim::dos().failed.size(), r.failing.size());
    if (r.floppy_out_on_rerun)
      sim::dos().files.erase(SOURCE);
    const int again = run_again();
    EXPECT_EQ(again, r.floppy_out_on_rerun ? 2 : 0) << sim::dos().output;
    ASSERT_TRUE(sim::dos().files.count(DESTINATION)) << "the destination did not come back";
    EXPECT_EQ(sim::dos().files[DESTINATION].data, r.after_rerun);
    EXPECT_TRUE(temporary_files().empty()) << temporary_files().front();
  }
}

// A directory that cannot be searched (it does not exist) is no reason to
// fail differently: the run says what the expansion says.
TEST(Leftovers, NoDirectoryStillSaysSo) {
  set_up(packed(), false);
  sim::dos().directories.erase("C:\\WINDOWS");
  EXPECT_EQ(sim::run_program(), 6);
  EXPECT_EQ(sim::dos().output, "EXPLODE: " + DESTINATION + ": the destination directory does not exist\r\n");
}

// A large file cut at every write: its entry has held its first cluster
// since the first write (one commit), so the chain DOS has put into the FAT
// hangs off the entry, however far past its size, and the next run's
// removal of the file frees it. Before DOS 3.3 (no 68h) the commit fails
// and EXPLODE expands as ever.
TEST(ExplodeCommits, EntryLeadsToTheChainFromTheFirstWrite) {
  std::vector<uint8_t> big(70000);
  for (size_t i = 0; i < big.size(); ++i)
    big[i] = uint8_t(i * 2654435761u >> 13);
  std::vector<uint8_t> cmp;
  ASSERT_TRUE(cmp_encode_method(big.data(), big.size(), CMP_METHOD_STORED, DATE, TIME, &cmp));
  set_up(cmp, false);
  ASSERT_EQ(sim::run_program(), 0);
  EXPECT_EQ(sim::dos().files[DESTINATION].data, big);
  const std::vector<sim::call> made = sim::dos().made;
  uint32_t worst = 0;
  bool first_write = true;
  for (size_t n = 1; n <= made.size(); ++n) {
    if (made[n - 1] != sim::call::write)
      continue;
    SCOPED_TRACE("cut at call " + std::to_string(n));
    set_up(cmp, false);
    sim::dos().cut_at_call = long(n);
    ASSERT_EQ(sim::run_program(), sim::CUT);
    EXPECT_EQ(sim::dos().lost_clusters, 0);
    for (const auto& f : sim::dos().files) {
      // What the entry holds of the new file: nothing before the first
      // write's commit, its first write's bytes after it.
      if (f.first.find(".$$$") != std::string::npos)
        EXPECT_EQ(f.second.data.size(), first_write ? 0u : 1024u) << f.first;
      worst = std::max(worst, f.second.chain_beyond);
    }
    first_write = false;
    EXPECT_EQ(run_again(), 0) << sim::dos().output;
    EXPECT_EQ(sim::dos().files[DESTINATION].data, big);
    EXPECT_EQ(sim::stray_clusters(), 0);
  }
  // The last cuts leave nearly the whole file's chain past the entry's size.
  EXPECT_GE(worst, (big.size() - 2048) / sim::dos().cluster_bytes) << "no cut left a long chain past the entry";
  for (uint16_t version : {uint16_t(0x1403), uint16_t(0x0002)}) {
    SCOPED_TRACE("DOS " + std::to_string(version & 0xFF) + "." + std::to_string(version >> 8));
    set_up(cmp, true);
    sim::dos().version = version;
    EXPECT_EQ(sim::run_program(), 0) << sim::dos().output;
    EXPECT_EQ(sim::dos().files[DESTINATION].data, big);
  }
}

// The knob itself: what the disk keeps when the power goes at a call.
TEST(SimulatedPowerCut, KeepsWhatDosHadWritten) {
  sim::reset();
  sim::dos().files["C:\\KEPT.TXT"].data = bytes("kept");
  sim::dos().cut_at_call = 9;
  uint16_t a = 0, b = 0, c = 0;
  try {
    dos::create_new_file("C:\\CLOSED.TXT", &a);             // 1
    dos::write_file(a, "closed", 6);                        // 2
    dos::close_file(a);                                     // 3
    dos::create_new_file("C:\\OPEN.TXT", &b);               // 4
    dos::write_file(b, "open", 4);                          // 5
    dos::rename_file("C:\\CLOSED.TXT", "C:\\RENAMED.TXT");  // 6
    dos::open_file("C:\\KEPT.TXT", &c);                     // 7
    dos::remove_file("C:\\RENAMED.TXT");                    // 8
    dos::write_file(b, "never", 5);                         // 9: the power goes
    FAIL() << "the program ran on after the cut";
  } catch (const sim::power_cut&) {
    sim::power_off();
  }
  auto& files = sim::dos().files;
  EXPECT_FALSE(files.count("C:\\CLOSED.TXT"));
  EXPECT_FALSE(files.count("C:\\RENAMED.TXT")) << "a completed removal was undone";
  ASSERT_TRUE(files.count("C:\\OPEN.TXT"));
  EXPECT_TRUE(files["C:\\OPEN.TXT"].data.empty()) << "an open file kept more than its directory entry";
  EXPECT_EQ(files["C:\\KEPT.TXT"].data, bytes("kept"));
  EXPECT_EQ(sim::dos().made.size(), 8u);
  sim::reboot();
  EXPECT_TRUE(files.count("C:\\OPEN.TXT")) << "the reboot lost the disk";
  EXPECT_EQ(sim::dos().calls, 0);
  EXPECT_EQ(sim::dos().cut_at_call, 0);
}

// The clusters of a file open when the power goes: the FAT holds those of
// every write but the last; the entry holds a first cluster only after a
// commit (68h) or a close. Without one they are lost for good; with one,
// those past the entry's size go with the file when it is removed.
TEST(SimulatedPowerCut, ClustersOfAnOpenFile) {
  const std::string KB(1024, 'k');
  struct row {
    const char* name;
    bool commit;
    long lost, beyond;
  };
  const row rows[] = {{"never_committed", false, 4, 0}, {"committed_after_the_first_write", true, 0, 2}};
  for (const row& r : rows) {
    SCOPED_TRACE(r.name);
    sim::reset();
    sim::dos().cut_at_call = r.commit ? 6 : 5;
    uint16_t h = 0;
    try {
      dos::create_new_file("C:\\T.$$$", &h);  // 1
      dos::write_file(h, KB.data(), 1024);    // 2: two clusters, in DOS's buffer
      if (r.commit)
        dos::commit_file(h);                // 3: size and first cluster in the entry
      dos::write_file(h, KB.data(), 1024);  // two more; the first two reach the FAT
      dos::write_file(h, KB.data(), 1024);  // and these
      dos::write_file(h, KB.data(), 1024);  // the power goes
      FAIL() << "the program ran on after the cut";
    } catch (const sim::power_cut&) {
      sim::power_off();
    }
    EXPECT_EQ(sim::dos().lost_clusters, r.lost);
    EXPECT_EQ(sim::dos().files["C:\\T.$$$"].data.size(), r.commit ? 1024u : 0u);
    EXPECT_EQ(long(sim::dos().files["C:\\T.$$$"].chain_beyond), r.beyond);
    EXPECT_EQ(sim::stray_clusters(), r.lost + r.beyond);
    sim::reboot();
    EXPECT_EQ(dos::remove_file("C:\\T.$$$"), dos::FILE_OK);
    EXPECT_EQ(sim::stray_clusters(), r.lost) << "the removal freed what it could not reach";
  }
}

}  // namespace
