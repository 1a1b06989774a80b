// write_text: format, line ends and when the bytes reach handle 1.
#include <gtest/gtest.h>

#include <string>

#include "dos/services.h"
#include "services_entry.h"

namespace {

struct format_case {
  const char* name;
  const char* format;
  const char* text1;
  const char* text2;
  std::string expected;
};

class WriteTextFormat : public ::testing::TestWithParam<format_case> {};

TEST_P(WriteTextFormat, WritesExactBytes) {
  const format_case& c = GetParam();
  sim::reset();
  test::run([&] {
    dos::write_text(c.format, c.text1, c.text2);
    return 0;
  });
  EXPECT_EQ(sim::dos().output, c.expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, WriteTextFormat,
                         ::testing::Values(format_case{"plain", "Press any key to continue...", nullptr, nullptr,
                                                       "Press any key to continue..."},
                                           format_case{"lf_to_crlf", "a\nb\n", nullptr, nullptr, "a\r\nb\r\n"},
                                           format_case{"bel_kept", "\aDirectory %s does not exist\n", "C:\\WINDOWS",
                                                       nullptr, "\aDirectory C:\\WINDOWS does not exist\r\n"},
                                           format_case{"two_texts", "%s.%s\n", "NOW_WHAT", "WAV", "NOW_WHAT.WAV\r\n"},
                                           format_case{"text_not_a_format", "[%s]", "50%s done", nullptr,
                                                       "[50%s done]"},
                                           format_case{"empty_text", "Directory %s does not exist", "", nullptr,
                                                       "Directory  does not exist"},
                                           format_case{"missing_text", "%s|%s|%s", "a", "b", "a|b|"},
                                           format_case{"lone_percent", "100% %", nullptr, nullptr, "100% %"}),
                         [](const auto& row) { return std::string(row.param.name); });

TEST(WriteText, ConsoleGetsEveryTextAtOnce) {
  sim::reset();
  sim::dos().output_is_device = true;
  test::run([] {
    dos::write_text("Enter desired directory name: ");
    EXPECT_EQ(sim::dos().output, "Enter desired directory name: ");
    dos::write_text("x\n");
    EXPECT_EQ(sim::dos().output_writes.size(), 2u);
    return 0;
  });
}

TEST(WriteText, FileOutputIsHeldIn512BytesAndWrittenWhenFull) {
  sim::reset();
  sim::dos().output_is_device = false;
  test::run([] {
    dos::write_text("abc\n");
    EXPECT_EQ(sim::dos().output, "") << "held, not written";
    const std::string line(100, 'x');
    for (int i = 0; i < 6; ++i)
      dos::write_text(line.c_str());
    EXPECT_EQ(sim::dos().output_writes, std::vector<size_t>{512});
    EXPECT_EQ(sim::dos().output.substr(0, 5), "abc\r\n");
    return 0;
  });
  // The rest goes out at the end.
  EXPECT_EQ(sim::dos().output.size(), 5u + 600u);
  EXPECT_EQ(sim::dos().output_writes.size(), 2u);
}

TEST(WriteText, PendingOutputIsWrittenWhenTheProgramReturns) {
  sim::reset();
  sim::dos().output_is_device = false;
  EXPECT_EQ(test::run([] {
              dos::write_text("done\n");
              return 7;
            }),
            7);
  EXPECT_EQ(sim::dos().output, "done\r\n");
}

TEST(WriteText, EndProgramWritesPendingOutputAndKeepsLow8Bits) {
  sim::reset();
  sim::dos().output_is_device = false;
  EXPECT_EQ(test::run([]() -> int {
              dos::write_text("bye");
              dos::end_program(0x1FF);
            }),
            0xFF);
  EXPECT_EQ(sim::dos().output, "bye");
}

TEST(WriteText, DiskFullLosesOutputWithoutHarm) {
  sim::reset();
  sim::dos().output_is_device = false;
  sim::dos().output_room = 10;
  const std::string long_text(2000, 'y');
  EXPECT_EQ(test::run([&] {
              dos::write_text(long_text.c_str());
              return 4;
            }),
            4);
  EXPECT_EQ(sim::dos().output, std::string(10, 'y'));
}

}  // namespace
