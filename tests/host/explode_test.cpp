// EXPLODE over the simulated DOS: every kind of failure ends with its own
// status, one line naming the file, no temporary file, and the old
// destination as it was.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "cmp/decode.h"
#include "cmp/encode.h"
#include "explode_fixture.h"
#include "sim_dos.h"
#include "tests/cmp/old_format.h"

namespace {

using namespace explode_fixture;

std::vector<uint8_t> packed(const std::vector<uint8_t>& data) {
  std::vector<uint8_t> out;
  EXPECT_TRUE(cmp_encode_best(data.data(), data.size(), DATE, TIME, &out));
  return out;
}

// The same data behind a header of the format's versions 1 and 2.
std::vector<uint8_t> old_format(const std::vector<uint8_t>& current, uint8_t version) {
  std::vector<uint8_t> v = cmptest::old_format(version, current.size() > 2 ? current[2] & 0x0F : 0, current);
  EXPECT_FALSE(v.empty());
  return v;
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

// A RIFF WAVE file of 8-bit mono samples: what the audio method takes.
std::vector<uint8_t> wave(size_t samples) {
  std::vector<uint8_t> v;
  auto text = [&](const char* t) { v.insert(v.end(), t, t + 4); };
  auto word = [&](uint32_t x, int bytes) {
    for (int i = 0; i < bytes; ++i)
      v.push_back(uint8_t(x >> (8 * i)));
  };
  text("RIFF");
  word(uint32_t(36 + samples), 4);
  text("WAVE");
  text("fmt ");
  word(16, 4);
  word(1, 2);      // PCM
  word(1, 2);      // mono
  word(11025, 4);  // samples a second
  word(11025, 4);  // bytes a second
  word(1, 2);      // bytes a frame
  word(8, 2);      // bits a sample
  text("data");
  word(uint32_t(samples), 4);
  for (size_t i = 0; i < samples; ++i)
    v.push_back(uint8_t(128 + ((i * 13) % 64) - 32));
  return v;
}

std::vector<uint8_t> pattern(size_t n) {
  std::vector<uint8_t> data;
  for (size_t i = 0; i < n; ++i)
    data.push_back(uint8_t((i * 7) ^ (i >> 3)));
  return data;
}

// The window a file needs, and nothing more, is all EXPLODE asks DOS for
// besides its segment: a general file its length up to 64 KB, a stored or
// audio one none. With one paragraph less it says how much it needs, in
// whole KB, names the source, and leaves the old destination. The block is
// given back before EXPLODE ends.
TEST(Explode, AsksForTheWindowItsFileNeedsAndNoMore) {
  struct row {
    const char* name;
    uint8_t method;
    std::vector<uint8_t> data;
    long paragraphs;  // the window
    const char* kb;   // as the message says it
  };
  const row rows[] = {
      {"general_5000_bytes", CMP_METHOD_GENERAL, pattern(5000), 313, "5"},
      {"general_1025_bytes", CMP_METHOD_GENERAL, pattern(1025), 65, "2"},
      {"general_70000_bytes", CMP_METHOD_GENERAL, pattern(70000), 4096, "64"},
      {"stored", CMP_METHOD_STORED, pattern(70000), 0, ""},
      {"audio", CMP_METHOD_AUDIO, wave(30000), 0, ""},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.name);
    std::vector<uint8_t> cmp;
    ASSERT_TRUE(cmp_encode_method(r.data.data(), r.data.size(), r.method, DATE, TIME, &cmp));
    for (long less : {0L, 1L}) {
      if (r.paragraphs == 0 && less != 0)
        continue;
      SCOPED_TRACE(less ? "a paragraph short" : "exactly the window");
      set_up(cmp, true);
      sim::dos().free_paragraphs = r.paragraphs - less;
      const int status = sim::run_program();
      if (less == 0) {
        EXPECT_EQ(status, 0) << sim::dos().output;
        EXPECT_EQ(sim::dos().files[DESTINATION].data, r.data);
      } else {
        EXPECT_EQ(status, 12);
        EXPECT_EQ(sim::dos().output, "EXPLODE: " + SOURCE + ": not enough memory (it needs " + r.kb + " KB more)\r\n");
        EXPECT_EQ(sim::dos().files[DESTINATION].data, OLD);
        EXPECT_TRUE(temporary_files().empty());
      }
      EXPECT_TRUE(sim::dos().blocks.empty());
      EXPECT_EQ(sim::dos().free_paragraphs, r.paragraphs - less);
    }
  }
}

// DOS cannot grow the block it loaded EXPLODE into to the 64 KB segment:
// EXPLODE's own line and its memory status, not the start-up's "Abnormal
// program termination" and 3; no file is looked at.
TEST(Explode, NoSegmentAtStartIsSaidAsMemory) {
  set_up(packed(original()), true);
  sim::dos().memory_short = true;
  const std::map<std::string, sim::file> before = sim::dos().files;
  EXPECT_EQ(sim::run_program(), 12);
  EXPECT_EQ(sim::dos().output, "EXPLODE: not enough memory to start (it needs 64 KB)\r\n");
  EXPECT_EQ(sim::dos().error_output, "");
  EXPECT_EQ(sim::dos().files.size(), before.size());
  for (sim::call made : sim::dos().made)
    EXPECT_TRUE(made == sim::call::resize || made == sim::call::write || made == sim::call::device_info)
        << sim::name_of(made);
}

// DOS hands the tail over as typed: blanks and tabs both separate words.
TEST(Explode, BlanksAndTabsSeparateTheArguments) {
  const char* const tails[] = {"\t", "\t\t", " \t ", "\t "};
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
  sim::dos().files["C:\\WINDOWS\\OTHER.WAV"].data = OLD;
  c.setup(sim::dos());
  const std::map<std::string, sim::file> before = sim::dos().files;
  EXPECT_EQ(sim::run_program(), c.status);
  EXPECT_EQ(sim::dos().output, "EXPLODE: " + c.named + ": " + c.reason + "\r\n");
  if (sim::dos().files.count(DESTINATION))
    EXPECT_EQ(sim::dos().files[DESTINATION].data, OLD);
  EXPECT_EQ(sim::dos().files["C:\\WINDOWS\\OTHER.WAV"].data, OLD);
  EXPECT_TRUE(temporary_files().empty());
  // A usage failure has touched no file at all.
  if (c.status == 1) {
    EXPECT_EQ(sim::dos().files.size(), before.size());
    for (sim::call made : sim::dos().made)
      EXPECT_TRUE(made == sim::call::write || made == sim::call::device_info || made == sim::call::get_version ||
                  made == sim::call::resize || made == sim::call::truename)
          << sim::name_of(made);
  }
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
        failure_case{"version_2_file", [](sim::machine& m) { m.files[SOURCE].data = old_format(m.files[SOURCE].data, 2); },
                     4, SOURCE, "not a .CMP file this program can expand"},
        failure_case{"version_1_file", [](sim::machine& m) { m.files[SOURCE].data = old_format(m.files[SOURCE].data, 1); },
                     4, SOURCE, "not a .CMP file this program can expand"},
        failure_case{"later_format_version",
                     [](sim::machine& m) { m.files[SOURCE].data[2] = uint8_t((CMP_VERSION + 1) << 4 | CMP_METHOD_STORED); },
                     4, SOURCE, "not a .CMP file this program can expand"},
        failure_case{"unknown_method",
                     [](sim::machine& m) { m.files[SOURCE].data[2] = uint8_t(CMP_VERSION << 4 | CMP_METHOD_COUNT); }, 4,
                     SOURCE, "not a .CMP file this program can expand"},
        failure_case{"no_memory_for_the_window", [](sim::machine& m) { m.free_paragraphs = 312; }, 12, SOURCE,
                     "not enough memory (it needs 5 KB more)"},
        failure_case{"window_request_refused", [](sim::machine& m) { m.failing.insert(sim::call::allocate); }, 12,
                     SOURCE, "not enough memory (it needs 5 KB more)"},
        failure_case{"empty_source", [](sim::machine& m) { m.files[SOURCE].data.clear(); }, 4, SOURCE,
                     "not a .CMP file this program can expand"},
        failure_case{"truncated", [](sim::machine& m) { m.files[SOURCE].data.resize(m.files[SOURCE].data.size() / 2); },
                     5, SOURCE, "the compressed data is damaged"},
        failure_case{"flipped_byte", [](sim::machine& m) { m.files[SOURCE].data = flipped(m.files[SOURCE].data, 40); },
                     5, SOURCE, "the compressed data is damaged"},
        failure_case{"crc_in_header", [](sim::machine& m) { m.files[SOURCE].data = flipped(m.files[SOURCE].data, 6); },
                     5, SOURCE, "the compressed data is damaged"},
        failure_case{"no_directory",
                     [](sim::machine& m) {
                       m.directories.erase("C:\\WINDOWS");
                       m.files.erase(DESTINATION);
                     },
                     6, DESTINATION, "the destination directory does not exist"},
        failure_case{"disk_full", [](sim::machine& m) { m.free_space['C'] = 1000; }, 7, DESTINATION,
                     "the disk is full"},
        failure_case{"write_protected", [](sim::machine& m) { m.write_protected.insert('C'); }, 8, DESTINATION,
                     "the disk is write-protected"},
        failure_case{"read_only_destination", [](sim::machine& m) { m.files[DESTINATION].attributes = 1; }, 10,
                     DESTINATION, "the destination cannot be written"},
        failure_case{"ctrl_c", [](sim::machine& m) { m.break_pressed = true; }, 11, DESTINATION, "interrupted"},
        // The file at fault is named whichever drive is not ready: the
        // source's (no floppy, or taken out while it is read) or the
        // destination's.
        failure_case{"source_drive_not_ready",
                     [](sim::machine& m) {
                       m.failing.insert(sim::call::open);
                       m.fault_error = 21;
                     },
                     9, SOURCE, "the drive is not ready"},
        failure_case{"source_floppy_taken_out",
                     [](sim::machine& m) {
                       m.failing.insert(sim::call::read);
                       m.fault_error = 21;
                     },
                     9, SOURCE, "the drive is not ready"},
        failure_case{"destination_drive_not_ready",
                     [](sim::machine& m) {
                       m.failing.insert(sim::call::create_new);
                       m.fault_error = 21;
                     },
                     9, DESTINATION, "the drive is not ready"},
        // Wildcards, where DOS would match them (the old destination
        // NOW_WHAT.WAV matches *.WAV): refused before any file is touched.
        failure_case{"wildcard_destination",
                     [](sim::machine& m) {
                       m.wildcards_match = true;
                       m.command_tail = " " + SOURCE + " C:\\WINDOWS\\*.WAV";
                     },
                     1, "C:\\WINDOWS\\*.WAV", "no wildcards"},
        failure_case{"question_mark_destination",
                     [](sim::machine& m) {
                       m.wildcards_match = true;
                       m.command_tail = " " + SOURCE + " C:\\WINDOWS\\NOW_WHA?.WAV";
                     },
                     1, "C:\\WINDOWS\\NOW_WHA?.WAV", "no wildcards"},
        failure_case{"wildcard_source",
                     [](sim::machine& m) {
                       m.wildcards_match = true;
                       m.command_tail = " A:\\*.CMP " + DESTINATION;
                     },
                     1, "A:\\*.CMP", "no wildcards"},
        // The source named again as the destination, however DOS resolves
        // it (60h): expanding would replace the .CMP by its expansion.
        failure_case{"destination_is_the_source",
                     [](sim::machine& m) { m.command_tail = " " + SOURCE + " " + SOURCE; }, 1, SOURCE,
                     "the source and the destination are one file"},
        failure_case{"destination_is_the_source_in_lower_case",
                     [](sim::machine& m) { m.command_tail = " " + SOURCE + " a:\\now_what.cmp"; }, 1,
                     "a:\\now_what.cmp", "the source and the destination are one file"},
        failure_case{"destination_is_the_source_by_the_current_directory",
                     [](sim::machine& m) {
                       m.current_drive = 'A';
                       m.command_tail = " NOW_WHAT.CMP A:\\.\\NOW_WHAT.CMP";
                     },
                     1, "A:\\.\\NOW_WHAT.CMP", "the source and the destination are one file"},
        failure_case{"destination_is_the_source_through_another_drive",
                     [](sim::machine& m) {
                       m.directories.insert("B:\\");
                       m.truename_of["B:\\NOW_WHAT.CMP"] = SOURCE;
                       m.command_tail = " " + SOURCE + " B:\\NOW_WHAT.CMP";
                     },
                     1, "B:\\NOW_WHAT.CMP", "the source and the destination are one file"},
        // Without 60h (DOS 2, or the call failing) the names as typed, in
        // upper case.
        failure_case{"destination_is_the_source_before_dos_3",
                     [](sim::machine& m) {
                       m.version = 0x0002;
                       m.command_tail = " " + SOURCE + " a:\\now_what.cmp";
                     },
                     1, "a:\\now_what.cmp", "the source and the destination are one file"},
        failure_case{"destination_is_the_source_when_60h_fails",
                     [](sim::machine& m) {
                       m.failing.insert(sim::call::truename);
                       m.command_tail = " " + SOURCE + " a:\\now_what.cmp";
                     },
                     1, "a:\\now_what.cmp", "the source and the destination are one file"},
        // What is wrong, named: a root directory without room for the new
        // file's name, and a drive that DOS does not have (either name).
        failure_case{"full_root_directory",
                     [](sim::machine& m) {
                       m.root_entries['C'] = 1;  // C:\WINDOWS
                       m.command_tail = " " + SOURCE + " C:\\NEW.WAV";
                     },
                     13, "C:\\NEW.WAV", "the directory is full"},
        failure_case{"no_destination_drive",
                     [](sim::machine& m) { m.command_tail = " " + SOURCE + " Q:\\NOW_WHAT.WAV"; }, 14,
                     "Q:\\NOW_WHAT.WAV", "there is no drive Q:"},
        failure_case{"no_destination_drive_typed_in_lower_case",
                     [](sim::machine& m) { m.command_tail = " " + SOURCE + " q:now_what.wav"; }, 14, "q:now_what.wav",
                     "there is no drive Q:"},
        failure_case{"no_source_drive",
                     [](sim::machine& m) { m.command_tail = " Q:\\NOW_WHAT.CMP " + DESTINATION; }, 14,
                     "Q:\\NOW_WHAT.CMP", "there is no drive Q:"},
        // The fold's last letter: z is Z as a is A.
        failure_case{"no_source_drive_z_in_lower_case",
                     [](sim::machine& m) { m.command_tail = " z:now_what.cmp " + DESTINATION; }, 14, "z:now_what.cmp",
                     "there is no drive Z:"}),
    [](const auto& row) { return std::string(row.param.name); });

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
      EXPECT_TRUE(temporary_files().empty())
          << (sim::dos().failed.empty() ? "no call failed" : sim::name_of(sim::dos().failed[0]));
  }
}

// The call number of the first call of a kind in an undisturbed run, after
// the call number `after` (0: from the start).
long first_call(sim::call kind, long after = 0) {
  const std::vector<sim::call>& made = sim::dos().made;
  for (size_t i = size_t(after); i < made.size(); ++i)
    if (made[i] == kind)
      return long(i) + 1;
  return 0;
}

// An undisturbed run over the old file: the calls that close the new file
// (the one after 5701h) and that start the swap (the first rename).
struct landmarks {
  long close_new, first_rename, calls;
};

landmarks landmarks_of_a_run() {
  set_up(packed(original()), true);
  EXPECT_EQ(sim::run_program(), 0);
  landmarks l;
  l.close_new = first_call(sim::call::close, first_call(sim::call::set_file_time));
  l.first_rename = first_call(sim::call::rename);
  l.calls = sim::dos().calls;
  EXPECT_GT(l.close_new, 0);
  EXPECT_GT(l.first_rename, l.close_new);
  return l;
}

void expect_old_kept_and_nothing_left(const std::string& reason) {
  EXPECT_EQ(sim::dos().output, "EXPLODE: " + DESTINATION + ": " + reason + "\r\n");
  ASSERT_TRUE(sim::dos().files.count(DESTINATION));
  EXPECT_EQ(sim::dos().files[DESTINATION].data, OLD);
  EXPECT_TRUE(temporary_files().empty()) << temporary_files().front();
}

// Closing the new file writes its directory entry; when that fails the
// file may not hold what was written, so it must not take the old one's place.
TEST(Explode, FailedCloseOfTheNewFileKeepsTheOldOne) {
  const landmarks l = landmarks_of_a_run();
  for (uint16_t error : {uint16_t(5), uint16_t(6), uint16_t(0x1D)}) {
    SCOPED_TRACE("close fails with error " + std::to_string(error));
    set_up(packed(original()), true);
    sim::dos().fail_at_call = l.close_new;
    sim::dos().fault_error = error;
    EXPECT_NE(sim::run_program(), 0);
    ASSERT_EQ(sim::dos().failed, std::vector<sim::call>{sim::call::close});
    expect_old_kept_and_nothing_left("the disk is full");
  }
}

// Ctrl-C pressed at any call before the swap begins (also after the last
// write, during the closes, while the note is written) interrupts: status
// 11, the old file kept. From the first rename on the swap is finished.
TEST(Explode, CtrlCUntilTheSwapBeginsInterrupts) {
  const landmarks l = landmarks_of_a_run();
  for (long n = 1; n <= l.calls; ++n) {
    SCOPED_TRACE("Ctrl-C at call " + std::to_string(n) + ", first rename at " + std::to_string(l.first_rename));
    set_up(packed(original()), true);
    sim::dos().handlers_installed = true;
    sim::dos().break_at_call = n;
    const int status = sim::run_program();
    if (n < l.first_rename) {
      EXPECT_EQ(status, 11);
      expect_old_kept_and_nothing_left("interrupted");
    } else {
      EXPECT_EQ(status, 0);
      EXPECT_EQ(sim::dos().files[DESTINATION].data, original());
      EXPECT_TRUE(temporary_files().empty());
    }
  }
}

// With BREAK OFF DOS sees a typed Ctrl-C only when EXPLODE lets it look
// (0Bh), which every write does: typed at any call up to the last write
// (the note's), the run ends interrupted at the next write, the old file
// kept. Typed after it, DOS does not look again before the swap: the run
// ends either way, never between the two.
TEST(Explode, CtrlCWithBreakOffIsSeenAtTheNextWrite) {
  std::vector<uint8_t> data(40000);
  for (size_t i = 0; i < data.size(); ++i)
    data[i] = uint8_t(i * 2654435761u >> 11);
  std::vector<uint8_t> cmp;
  ASSERT_TRUE(cmp_encode_method(data.data(), data.size(), CMP_METHOD_STORED, DATE, TIME, &cmp));
  set_up(cmp, true);
  ASSERT_EQ(sim::run_program(), 0);
  const long first_rename = first_call(sim::call::rename), calls = sim::dos().calls;
  long last_write = 0;
  for (long n = 1; n < first_rename; ++n)
    if (sim::dos().made[n - 1] == sim::call::write)
      last_write = n;
  for (long n = 1; n <= calls; ++n) {
    SCOPED_TRACE("Ctrl-C typed at call " + std::to_string(n) + ", last write at " + std::to_string(last_write) +
                 ", first rename at " + std::to_string(first_rename));
    set_up(cmp, true);
    sim::dos().handlers_installed = true;
    sim::dos().break_typed_at_call = n;
    const int status = sim::run_program();
    if (n <= last_write || (n < first_rename && status != 0)) {
      EXPECT_EQ(status, 11);
      expect_old_kept_and_nothing_left("interrupted");
      const std::vector<sim::call>& made = sim::dos().made;
      const long writes_after =
          std::count(made.begin() + std::min(n - 1, long(made.size())), made.end(), sim::call::write);
      // The write that let DOS see it, and EXPLODE's line on the console.
      EXPECT_LE(writes_after, 2);
    } else {
      EXPECT_EQ(status, 0);
      EXPECT_EQ(sim::dos().files[DESTINATION].data, data);
      EXPECT_TRUE(temporary_files().empty());
    }
  }
}

// "C:NEW.WAV" names the current directory of C:, which need not be the
// current drive: every file of the swap must be made there too.
TEST(Explode, DriveRelativeDestinationKeepsItsDrive) {
  for (bool old_destination : {false, true}) {
    SCOPED_TRACE(old_destination ? "over an old file" : "new file");
    set_up(packed(original()), false);
    sim::dos().current_drive = 'A';
    sim::dos().current_dir['C'] = "\\WINDOWS";
    if (old_destination)
      sim::dos().files["C:\\WINDOWS\\NEW.WAV"].data = OLD;
    sim::dos().command_tail = " " + SOURCE + " C:NEW.WAV";
    EXPECT_EQ(sim::run_program(), 0) << sim::dos().output;
    EXPECT_EQ(sim::dos().files["C:\\WINDOWS\\NEW.WAV"].data, original());
    EXPECT_TRUE(temporary_files().empty()) << temporary_files().front();
  }
}

// Names of a set that are taken by files EXPLODE did not leave (read-only,
// hidden, an old file without its note): the next set is used, and they
// stay as they were.
TEST(Explode, TakenNamesAreSkippedAndLeftAlone) {
  struct row {
    const char* name;
    std::map<std::string, uint16_t> taken;  // name in C:\WINDOWS, attributes
    std::vector<std::string> directories;   // names in C:\WINDOWS that are directories
  };
  const row rows[] = {
      {"new_name_read_only", {{"EXPL0000.$$$", 1}}, {}},
      {"two_new_names", {{"EXPL0000.$$$", 1}, {"EXPL0001.$$$", 2}}, {}},
      {"note_name_read_only", {{"EXPL0000.$$N", 1}}, {}},
      {"old_name_without_a_note", {{"EXPL0000.$$O", 0}}, {}},
      {"first_three_sets", {{"EXPL0000.$$$", 1}, {"EXPL0001.$$N", 4}, {"EXPL0002.$$O", 0}}, {}},
      // DOS refuses to create a file over a directory as access denied.
      {"new_name_a_directory", {}, {"EXPL0000.$$$"}},
      {"every_name_of_two_sets_a_directory",
       {},
       {"EXPL0000.$$$", "EXPL0000.$$N", "EXPL0000.$$O", "EXPL0001.$$$", "EXPL0001.$$N", "EXPL0001.$$O"}},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.name);
    set_up(packed(original()), true);
    for (const auto& t : r.taken) {
      sim::file& f = sim::dos().files["C:\\WINDOWS\\" + t.first];
      f.data = {'x'};
      f.attributes = t.second;
    }
    for (const std::string& d : r.directories)
      sim::dos().directories.insert("C:\\WINDOWS\\" + d);
    EXPECT_EQ(sim::run_program(), 0) << sim::dos().output;
    EXPECT_EQ(sim::dos().files[DESTINATION].data, original());
    for (const auto& t : r.taken) {
      ASSERT_TRUE(sim::dos().files.count("C:\\WINDOWS\\" + t.first)) << t.first;
      EXPECT_EQ(sim::dos().files["C:\\WINDOWS\\" + t.first].data, std::vector<uint8_t>{'x'});
    }
    for (const std::string& d : r.directories)
      EXPECT_TRUE(sim::dos().directories.count("C:\\WINDOWS\\" + d)) << d;
    EXPECT_EQ(temporary_files().size(), r.taken.size());
  }
}

// A replaced file keeps its hidden and system bits: the new one gets them
// (and the archive bit, as a file just written has) once it has the
// destination's name. A plain old file leaves the new one as DOS made it.
TEST(Explode, ReplacedFileKeepsItsHiddenAndSystemBits) {
  struct row {
    const char* name;
    uint16_t old_attributes, new_attributes;
  };
  const row rows[] = {
      {"plain", 0x00, 0x00},  {"archive", 0x20, 0x00},           {"hidden", 0x02, 0x22},
      {"system", 0x04, 0x24}, {"hidden_and_system", 0x06, 0x26}, {"hidden_archive", 0x22, 0x22},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.name);
    set_up(packed(original()), true);
    sim::dos().files[DESTINATION].attributes = r.old_attributes;
    EXPECT_EQ(sim::run_program(), 0) << sim::dos().output;
    EXPECT_EQ(sim::dos().files[DESTINATION].data, original());
    EXPECT_EQ(sim::dos().files[DESTINATION].attributes, r.new_attributes);
    EXPECT_TRUE(temporary_files().empty()) << temporary_files().front();
  }
}

}  // namespace
