// build_unpack_command: the ten fields, and what becomes of a command too
// long for its buffer or for the command tail.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "installer/unpack.h"
#include "payload_list.h"

namespace {

struct command_case {
  const char* name;
  std::string source_drive;
  std::string target_dir;
  const char* row_name;
  const char* extension;
  std::string expected;  // empty: no command
};

std::string dir_of(size_t length) {
  // "C:\" and then letters, cut or padded to the length asked.
  std::string d = "C:\\";
  while (d.size() < length)
    d += char('A' + d.size() % 26);
  return d.substr(0, length);
}

class BuildUnpackCommand : public ::testing::TestWithParam<command_case> {};

TEST_P(BuildUnpackCommand, JoinsTheFields) {
  const command_case& c = GetParam();
  char command_line[COMMAND_LINE_SIZE];
  std::fill(command_line, command_line + COMMAND_LINE_SIZE, '#');
  build_unpack_command("EXPLODE", c.source_drive.c_str(), c.target_dir.c_str(), c.row_name, c.extension, command_line);
  EXPECT_EQ(std::string(command_line), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, BuildUnpackCommand,
    ::testing::Values(
        command_case{"drive_a", "A:", "C:\\WINDOWS", "NOW_WHAT", "WAV",
                     "EXPLODE A:NOW_WHAT.CMP C:\\WINDOWS\\NOW_WHAT.WAV"},
        command_case{"no_drive", "", "C:\\WINDOWS", "BELLS", "WAV", "EXPLODE BELLS.CMP C:\\WINDOWS\\BELLS.WAV"},
        command_case{"help_file", "A:", "C:\\WINDOWS", "VELMORA", "HLP",
                     "EXPLODE A:VELMORA.CMP C:\\WINDOWS\\VELMORA.HLP"},
        command_case{"relative", "A:", "WINDOWS", "HEY_YOU", "WAV", "EXPLODE A:HEY_YOU.CMP WINDOWS\\HEY_YOU.WAV"},
        command_case{"trailing_backslash_not_doubled", "B:", "D:\\WIN\\", "BUZZER", "WAV",
                     "EXPLODE B:BUZZER.CMP D:\\WIN\\BUZZER.WAV"},
        command_case{"root_one_backslash", "A:", "C:\\", "NOW_WHAT", "WAV", "EXPLODE A:NOW_WHAT.CMP C:\\NOW_WHAT.WAV"},
        command_case{"root_as_drive", "A:", "C:", "NOW_WHAT", "WAV", "EXPLODE A:NOW_WHAT.CMP C:\\NOW_WHAT.WAV"},
        command_case{"blank_unquoted", "A:", "C:\\MY DIR", "BE_BACK", "WAV",
                     "EXPLODE A:BE_BACK.CMP C:\\MY DIR\\BE_BACK.WAV"},
        command_case{"exactly_127", "A:", dir_of(91), "NOW_WHAT", "WAV",
                     "EXPLODE A:NOW_WHAT.CMP " + dir_of(91) + "\\NOW_WHAT.WAV"},
        command_case{"128_does_not_fit", "A:", dir_of(92), "NOW_WHAT", "WAV", ""},
        command_case{"far_too_long", "A:", dir_of(127), "NOW_WHAT", "WAV", ""}),
    [](const auto& row) { return std::string(row.param.name); });

TEST(BuildUnpackCommand, LengthIs15PlusDrivePlusTwiceNamePlusDirPlusExtension) {
  // Every file of the payload list, and a name of each length.
  std::vector<std::string> files = payload_files();
  for (const char* name : {"A.B", "AB.CD", "ABCDEFGH.IJK"})
    files.push_back(name);
  char command_line[COMMAND_LINE_SIZE];
  for (const std::string& file : files) {
    SCOPED_TRACE(file);
    const size_t dot = file.find('.');
    const std::string name = file.substr(0, dot), extension = file.substr(dot + 1);
    for (const char* drive : {"A:", ""}) {
      // The longest target_dir whose command has at most 123 characters.
      const size_t longest = 123 - 15 - std::strlen(drive) - 2 * name.size() - extension.size();
      build_unpack_command("EXPLODE", drive, dir_of(longest).c_str(), name.c_str(), extension.c_str(), command_line);
      EXPECT_EQ(std::string(command_line).size(), 123u);
      build_unpack_command("EXPLODE", drive, dir_of(longest + 1).c_str(), name.c_str(), extension.c_str(),
                           command_line);
      EXPECT_EQ(std::string(command_line).size(), 124u);
    }
  }
}

}  // namespace

int program_entry() { return 0; }
