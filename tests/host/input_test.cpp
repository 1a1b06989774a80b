// read_line and read_key over redirected files and the console.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dos/services.h"
#include "services_entry.h"

namespace {

const char* const NO_LINE = "<no line>";

struct line_case {
  const char* name;
  std::string input;
  bool console;
  size_t max_read;                    // bytes per DOS read (0: as asked)
  std::vector<std::string> expected;  // one entry per read_line call
  std::string rest;                   // what handle 0 still holds afterwards
};

std::string text(char c, size_t n) { return std::string(n, c); }

class ReadLine : public ::testing::TestWithParam<line_case> {};

TEST_P(ReadLine, ReadsLinesAndLeavesTheRestOnTheHandle) {
  const line_case& c = GetParam();
  sim::reset();
  sim::dos().input = c.input;
  sim::dos().input_is_device = c.console;
  sim::dos().max_read = c.max_read;
  std::vector<std::string> got;
  test::run([&] {
    for (size_t i = 0; i < c.expected.size(); ++i) {
      char line[dos::LINE_SIZE];
      std::fill(line, line + sizeof line, '#');
      line[0] = 'K';  // must stay when no line comes
      line[1] = 0;
      if (dos::read_line(line) == 0) {
        got.push_back(line);
      } else {
        EXPECT_STREQ(line, "K") << "buffer touched without a line";
        got.push_back(NO_LINE);
      }
    }
    return 0;
  });
  EXPECT_EQ(got, c.expected);
  if (!c.console)
    EXPECT_EQ(sim::dos().input.substr(sim::dos().input_position), c.rest);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ReadLine,
    ::testing::Values(
        line_case{"crlf", "D:\\WIN\r\nrest", false, 0, {"D:\\WIN"}, "rest"},
        line_case{"lf_only", "abc\ndef\n", false, 0, {"abc", "def"}, ""},
        line_case{"cr_anywhere_dropped", "a\rb\r\r\n", false, 0, {"ab"}, ""},
        line_case{"empty_line", "\r\nx\r\n", false, 0, {"", "x"}, ""},
        line_case{"last_line_without_lf", "last", false, 0, {"last", NO_LINE}, ""},
        line_case{"empty_input", "", false, 0, {NO_LINE, NO_LINE}, ""},
        line_case{"ctrl_z_ends_a_line",
                  "abc\x1A"
                  "def\r\n",
                  false,
                  0,
                  {"abc", NO_LINE},
                  "def\r\n"},
        line_case{"ctrl_z_first",
                  "\x1A"
                  "abc\r\n",
                  false,
                  0,
                  {NO_LINE},
                  "abc\r\n"},
        line_case{"exactly_127", text('a', 127) + "\r\nB\r\n", false, 0, {text('a', 127), "B"}, ""},
        line_case{"128_cut_to_127", text('b', 128) + "\r\nnext\r\n", false, 0, {text('b', 127), "next"}, ""},
        line_case{"130_rest_dropped", text('c', 127) + "xyz\r\nnext\r\n", false, 0, {text('c', 127), "next"}, ""},
        line_case{"line_longer_than_buffer", text('d', 700) + "\r\nafter\r\n", false, 0, {text('d', 127), "after"}, ""},
        line_case{"several_lines_in_one_read", "one\r\ntwo\r\nthree\r\n", false, 0, {"one"}, "two\r\nthree\r\n"},
        line_case{"one_byte_reads", "ab\r\ncd\r\n", false, 1, {"ab"}, "cd\r\n"},
        line_case{"seven_byte_reads", "abcdefghij\r\nk\r\n", false, 7, {"abcdefghij", "k"}, ""},
        line_case{"console_line", "typed\r\n", true, 0, {"typed"}, ""},
        line_case{"console_long_line", text('e', 200) + "\r\n" + "x\r\n", true, 0, {text('e', 127), "x"}, ""},
        // 32768 characters without their LF end the input; one fewer is a line.
        line_case{
            "longest_line_below_the_bound", text('f', 32767) + "\nnext\r\n", false, 0, {text('f', 127), "next"}, ""},
        line_case{"line_that_never_ends", text('\0', 40000), false, 0, {NO_LINE, NO_LINE}, text('\0', 40000 - 32768)},
        line_case{"bound_then_lines", text('g', 32768) + "\r\nnext\r\n", false, 0, {NO_LINE, NO_LINE}, "\r\nnext\r\n"},
        line_case{"bound_in_small_reads", text('h', 32768) + "\r\nnext\r\n", false, 7, {NO_LINE}, "\r\nnext\r\n"},
        line_case{"console_that_never_ends", text('\0', 40000), true, 0, {NO_LINE, NO_LINE}, ""}),
    [](const auto& row) { return std::string(row.param.name); });

TEST(ReadLine, KeepsTheRestWhenTheFileCannotBeRewound) {
  sim::reset();
  sim::dos().input = "one\r\ntwo\r\n";
  sim::dos().input_seek_fails = true;
  test::run([] {
    char line[dos::LINE_SIZE];
    EXPECT_EQ(dos::read_line(line), 0);
    EXPECT_STREQ(line, "one");
    EXPECT_EQ(dos::read_line(line), 0);
    EXPECT_STREQ(line, "two");
    EXPECT_EQ(dos::read_line(line), -1);
    return 0;
  });
}

TEST(ReadLine, ReadErrorIsEndOfInput) {
  sim::reset();
  sim::dos().input = "abc\r\n";
  sim::dos().failing.insert(sim::call::read);
  test::run([] {
    char line[dos::LINE_SIZE] = "same";
    EXPECT_EQ(dos::read_line(line), -1);
    EXPECT_STREQ(line, "same");
    return 0;
  });
}

TEST(ReadKey, NextReaderGetsTheByteBehindTheLine) {
  sim::reset();
  sim::dos().input = "C:\\X\r\nq";
  test::run([] {
    char line[dos::LINE_SIZE];
    EXPECT_EQ(dos::read_line(line), 0);
    EXPECT_EQ(dos::read_key(), 'q');
    return 0;
  });
}

struct key_case {
  const char* name;
  std::string input;
  bool console;
  int expected;
  size_t consumed;
};

class ReadKey : public ::testing::TestWithParam<key_case> {};

TEST_P(ReadKey, GivesTheCharacterCode) {
  const key_case& c = GetParam();
  sim::reset();
  sim::dos().input = c.input;
  sim::dos().input_is_device = c.console;
  int key = -1;
  test::run([&] {
    key = dos::read_key();
    return 0;
  });
  EXPECT_EQ(key, c.expected);
  EXPECT_EQ(sim::dos().input_position, c.consumed);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ReadKey,
    ::testing::Values(key_case{"enter", "\r", true, 13, 1}, key_case{"escape", "\x1b", true, 27, 1},
                      key_case{"letter", "a", true, 97, 1}, key_case{"ctrl_c_not_acted_on", "\x03", true, 3, 1},
                      key_case{"high_byte", "\xE9", true, 0xE9, 1},
                      key_case{"function_key_takes_its_scan_code", std::string("\0;", 2), true, 0, 2},
                      key_case{"nul_byte_in_a_file", std::string("\0;", 2), false, 0, 1}),
    [](const auto& row) { return std::string(row.param.name); });

}  // namespace
