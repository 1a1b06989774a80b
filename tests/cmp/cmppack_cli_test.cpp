// cmppack as a user runs it: exit statuses, one-line errors naming the file,
// no half-written output, the file date kept through pack and unpack.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utime.h>

#include <cstdio>
#include <ctime>
#include <fstream>
#include <string>

#include "cmp/encode.h"
#include "tests/cmp/cmp_test_util.h"

namespace {

struct run_result {
  int status;
  std::string err;
  std::string out;
};

std::string slurp(const std::string& p) {
  std::ifstream f(p);
  return std::string(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

class cmppack_cli : public ::testing::Test {
 protected:
  std::string dir;
  void SetUp() override {
    char tmpl[] = "/tmp/cmppack_cli_XXXXXX";
    dir = mkdtemp(tmpl);
  }
  void TearDown() override { std::system(("rm -rf '" + dir + "'").c_str()); }
  std::string path(const std::string& name) { return dir + "/" + name; }
  run_result run(const std::string& args) {
    std::string cmd = std::string(CMPPACK_PATH) + " " + args + " >" + path("stdout") + " 2>" + path("stderr");
    int st = std::system(cmd.c_str());
    return {WIFEXITED(st) ? WEXITSTATUS(st) : -1, slurp(path("stderr")), slurp(path("stdout"))};
  }
  void write(const std::string& name, const std::vector<uint8_t>& data) {
    std::ofstream f(path(name), std::ios::binary);
    f.write((const char*)data.data(), (std::streamsize)data.size());
  }
  bool exists(const std::string& name) { return access(path(name).c_str(), F_OK) == 0; }
  int entries() {
    std::string listing = path("listing");
    std::system(("ls -A '" + dir + "' | grep -v -e stdout -e stderr -e listing > '" + listing + "'").c_str());
    std::string s = slurp(listing);
    return (int)std::count(s.begin(), s.end(), '\n');
  }
};

TEST_F(cmppack_cli, errors_name_the_file_and_fail) {
  std::vector<uint8_t> text(5000, 'x');
  write("good.txt", text);
  ASSERT_EQ(run("pack " + path("good.txt") + " " + path("good.cmp")).status, 0);
  std::vector<uint8_t> packed = cmptest::read_file(path("good.cmp"));
  auto corrupt = packed;
  ASSERT_GT(packed.size(), CMP_HEADER_SIZE + 2u);
  corrupt[CMP_HEADER_SIZE + (corrupt.size() - CMP_HEADER_SIZE) / 2] ^= 0x40;  // in the coded data, past the header
  write("corrupt.cmp", corrupt);
  ASSERT_GT(packed.size(), 20u);
  write("short.cmp", std::vector<uint8_t>(packed.begin(), packed.begin() + 20));
  write("plain.txt", {'h', 'e', 'l', 'l', 'o'});

  struct row {
    const char* name;
    std::string args;
    int status;
    std::string file_in_error;
    const char* reason;  // nullptr: success
    int lines;           // of standard error
  };
  const row rows[] = {
      {"pack_missing_input", "pack " + path("nope.wav") + " " + path("o.cmp"), 1, path("nope.wav"), "No such file", 1},
      {"test_missing", "test " + path("nope.cmp"), 1, path("nope.cmp"), "No such file", 1},
      {"test_not_cmp", "test " + path("plain.txt"), 1, path("plain.txt"), "not a .CMP file", 1},
      {"test_corrupt", "test " + path("corrupt.cmp"), 1, path("corrupt.cmp"), "", 1},
      {"test_truncated", "test " + path("short.cmp"), 1, path("short.cmp"), "truncated", 1},
      {"unpack_corrupt", "unpack " + path("corrupt.cmp") + " " + path("out.bin"), 1, path("corrupt.cmp"), "", 1},
      {"unpack_not_cmp", "unpack " + path("plain.txt") + " " + path("out.bin"), 1, path("plain.txt"), "not a .CMP", 1},
      {"unpack_to_missing_dir", "unpack " + path("good.cmp") + " " + path("no/dir/out.bin"), 1, path("no/dir/out.bin"),
       "No such file", 1},
      {"no_arguments", "", 2, "", "usage", 4},
      {"unknown_command", "squash a b", 2, "", "usage", 4},
      {"unknown_option", "-x", 2, "", "cmppack: unknown option -x\nusage", 5},
      {"unknown_pack_option", "pack -q " + path("good.txt") + " " + path("o.cmp"), 2, "",
       "cmppack: unknown option -q\nusage", 5},
      {"unknown_method", "pack -m fastest " + path("good.txt") + " " + path("o.cmp"), 2, "",
       "cmppack: unknown method fastest\nusage", 5},
      {"method_without_files", "pack -m stored " + path("good.txt"), 2, "", "usage", 4},
      {"test_good", "test " + path("good.cmp"), 0, "", nullptr, 0},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.name);
    run_result res = run(r.args);
    EXPECT_EQ(res.status, r.status);
    if (r.status == 0) {
      EXPECT_EQ(res.err, "");
      EXPECT_NE(res.out.find(": ok"), std::string::npos) << res.out;
      continue;
    }
    EXPECT_EQ(std::count(res.err.begin(), res.err.end(), '\n'), r.lines) << res.err;
    if (r.status == 2)
      EXPECT_EQ(res.out, "");
    EXPECT_NE(res.err.find(r.file_in_error), std::string::npos) << res.err;
    EXPECT_NE(res.err.find(r.reason), std::string::npos) << res.err;
  }
  // Failed unpacks left neither the output nor a temporary file behind.
  EXPECT_FALSE(exists("out.bin"));
  EXPECT_FALSE(exists("o.cmp"));
  EXPECT_EQ(entries(), 5);  // good.txt good.cmp corrupt.cmp short.cmp plain.txt
}

TEST_F(cmppack_cli, pack_unpack_keeps_bytes_and_date) {
  struct row {
    const char* name;
    int year, month, day, hour, minute, second;
    uint16_t want_date, want_time;
  };
  const row rows[] = {
      {"1993", 1993, 3, 10, 14, 5, 42, (13 << 9) | (3 << 5) | 10, (14 << 11) | (5 << 5) | 21},
      {"before_1980_clamped", 1975, 6, 1, 12, 0, 0, (0 << 9) | (1 << 5) | 1, 0},
      {"odd_second_rounded_down", 2001, 12, 31, 23, 59, 59, (21 << 9) | (12 << 5) | 31, (23 << 11) | (59 << 5) | 29},
  };
  auto wav = cmptest::read_file(std::string(CMP_PACKAGE_DIR) + "/HEY_YOU.WAV");
  ASSERT_GT(wav.size(), 1000u);
  for (const auto& r : rows) {
    SCOPED_TRACE(r.name);
    write("in.wav", wav);
    struct tm t = {};
    t.tm_year = r.year - 1900;
    t.tm_mon = r.month - 1;
    t.tm_mday = r.day;
    t.tm_hour = r.hour;
    t.tm_min = r.minute;
    t.tm_sec = r.second;
    t.tm_isdst = -1;
    struct utimbuf times;
    times.actime = times.modtime = mktime(&t);
    ASSERT_EQ(utime(path("in.wav").c_str(), &times), 0);
    ASSERT_EQ(run("pack " + path("in.wav") + " " + path("in.cmp")).status, 0);
    auto packed = cmptest::read_file(path("in.cmp"));
    ASSERT_GE(packed.size(), CMP_HEADER_SIZE);
    EXPECT_EQ(packed[6] | packed[7] << 8, r.want_time);
    EXPECT_EQ(packed[8] | packed[9] << 8, r.want_date);
    ASSERT_EQ(run("unpack " + path("in.cmp") + " " + path("back.wav")).status, 0);
    EXPECT_EQ(cmptest::read_file(path("back.wav")), wav);
    if (r.year >= 1980) {
      struct stat sb;
      ASSERT_EQ(stat(path("back.wav").c_str(), &sb), 0);
      EXPECT_LE(std::labs((long)(sb.st_mtime - times.modtime)), 1L);
    }
  }
}

}  // namespace

namespace {

// pack says which method it picked and what expanding will cost, test says
// the method; -m takes a method by name.
TEST_F(cmppack_cli, pack_and_test_show_the_method) {
  auto help = cmptest::read_file(std::string(CMP_PACKAGE_DIR) + "/VELMORA.HLP");
  ASSERT_GT(help.size(), 10000u);
  write("help.hlp", help);
  struct row {
    const char* name;
    std::string args;
    int status;
    std::string said;  // in the one line on standard output (pack) or in test's
  };
  const row rows[] = {
      {"picked_general", "pack " + path("help.hlp") + " " + path("a.cmp"), 0, "(general, estimate "},
      {"test_says_general", "test " + path("a.cmp"), 0, ": ok, 26193 bytes, general, check "},
      {"fields_say_general", "test --fields " + path("a.cmp"), 0, "length=26193 method=general check="},
      {"forced_stored", "pack -m stored " + path("help.hlp") + " " + path("b.cmp"), 0,
       ": 26193 -> 26211 bytes (stored, estimate "},
      {"test_says_stored", "test " + path("b.cmp"), 0, ", stored, "},
      {"forced_audio_refused", "pack -m audio " + path("help.hlp") + " " + path("c.cmp"), 1, ""},
      {"unknown_method", "pack -m fastest " + path("help.hlp") + " " + path("c.cmp"), 2, ""},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.name);
    run_result res = run(r.args);
    EXPECT_EQ(res.status, r.status) << res.err;
    if (r.status == 0)
      EXPECT_NE(res.out.find(r.said), std::string::npos) << res.out;
    else
      EXPECT_EQ(res.out, "");
  }
  EXPECT_FALSE(exists("c.cmp"));
  // The seconds shown are the model's for the bytes and the estimate shown,
  // and the chosen method's are fewer than stored's.
  auto shown = [&](const std::string& args, double* seconds) {
    run_result res = run(args);
    unsigned long long bytes = 0, estimate = 0;
    const size_t at = res.out.find(" -> ");
    ASSERT_NE(at, std::string::npos) << res.out;
    ASSERT_EQ(std::sscanf(res.out.c_str() + at, " -> %llu bytes (%*[a-z], estimate %llu instructions to expand, %lf s",
                          &bytes, &estimate, seconds),
              3)
        << res.out;
    EXPECT_NEAR(*seconds, cmp_modelled_seconds(bytes, estimate), 0.0005) << res.out;
  };
  double chosen = 0, stored = 0;
  shown("pack " + path("help.hlp") + " " + path("a.cmp"), &chosen);
  shown("pack -m stored " + path("help.hlp") + " " + path("b.cmp"), &stored);
  EXPECT_LT(chosen, stored);
  EXPECT_GT(chosen, 0.0);
}

// --help is asked for: the usage goes to standard output and all is well.
TEST_F(cmppack_cli, help_goes_to_standard_output) {
  for (const char* option : {"--help", "-h"}) {
    SCOPED_TRACE(option);
    run_result res = run(option);
    EXPECT_EQ(res.status, 0);
    EXPECT_EQ(res.err, "");
    EXPECT_EQ(res.out.rfind("usage: cmppack pack [-m stored|general|audio] [-g BYTES] INPUT OUTPUT\n", 0), 0u)
        << res.out;
    EXPECT_EQ(std::count(res.out.begin(), res.out.end(), '\n'), 4) << res.out;
  }
}

// A size goal: the fastest coding no larger than it where one reaches it
// (the help file's coding of least time is larger than the goal given
// here), the smallest coding and a line that says so where none does, and
// a goal that is no number refused.
TEST_F(cmppack_cli, size_goal) {
  write("help.hlp", cmptest::read_file(std::string(CMP_PACKAGE_DIR) + "/VELMORA.HLP"));
  auto packed_size = [&](const std::string& name) { return cmptest::read_file(path(name)).size(); };
  ASSERT_EQ(run("pack " + path("help.hlp") + " " + path("free.cmp")).status, 0);
  const size_t free_size = packed_size("free.cmp");
  const size_t goal = free_size - 60;
  run_result met = run("pack -g " + std::to_string(goal) + " " + path("help.hlp") + " " + path("goal.cmp"));
  EXPECT_EQ(met.status, 0) << met.err;
  EXPECT_LE(packed_size("goal.cmp"), goal);
  EXPECT_EQ(met.out.find("out of reach"), std::string::npos) << met.out;
  run_result missed = run("pack -g 100 " + path("help.hlp") + " " + path("tiny.cmp"));
  EXPECT_EQ(missed.status, 0) << missed.err;
  EXPECT_NE(missed.out.find("the size goal of 100 bytes is out of reach"), std::string::npos) << missed.out;
  EXPECT_LE(packed_size("tiny.cmp"), packed_size("goal.cmp"));
  for (const char* bad : {"abc", "-5", "12x"}) {
    SCOPED_TRACE(bad);
    run_result refused = run(std::string("pack -g ") + bad + " " + path("help.hlp") + " " + path("bad.cmp"));
    EXPECT_EQ(refused.status, 2);
    EXPECT_FALSE(exists("bad.cmp"));
  }
}

}  // namespace
