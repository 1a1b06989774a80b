// The start-up copy of the environment, lookup_env and the program path.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dos/runtime.h"
#include "dos/services.h"
#include "services_entry.h"

namespace {

struct lookup_case {
  const char* name;
  std::vector<std::string> strings;
  const char* wanted;
  const char* expected;  // nullptr: no value
};

class LookupEnv : public ::testing::TestWithParam<lookup_case> {};

TEST_P(LookupEnv, FindsExactCaseSensitiveNames) {
  const lookup_case& c = GetParam();
  sim::reset();
  sim::dos().environment = sim::environment_block(c.strings);
  test::run([&] {
    const char* value = dos::lookup_env(c.wanted);
    if (c.expected == nullptr)
      EXPECT_EQ(value, nullptr);
    else if (value == nullptr)
      ADD_FAILURE() << "no value for " << c.wanted;
    else
      EXPECT_STREQ(value, c.expected);
    return 0;
  });
}

INSTANTIATE_TEST_SUITE_P(
    Cases, LookupEnv,
    ::testing::Values(
        lookup_case{"exact", {"PATH=Z:\\", "windir=C:\\WINDOWS"}, "windir", "C:\\WINDOWS"},
        lookup_case{"upper_is_another_name", {"WINDIR=C:\\WIN"}, "windir", nullptr},
        lookup_case{"mixed_case_no_match", {"Windir=C:\\WIN"}, "windir", nullptr},
        lookup_case{"longer_name_no_match", {"windirx=1"}, "windir", nullptr},
        lookup_case{"shorter_name_no_match", {"windi=1"}, "windir", nullptr},
        lookup_case{"empty_value", {"windir="}, "windir", ""}, lookup_case{"blank_value", {"windir= "}, "windir", " "},
        lookup_case{"first_entry_wins", {"A=1", "A=2"}, "A", "1"},
        lookup_case{"value_with_equals", {"X=a=b"}, "X", "a=b"},
        lookup_case{"after_longer_name", {"COMSPECX=no", "COMSPEC=Z:\\COMMAND.COM"}, "COMSPEC", "Z:\\COMMAND.COM"},
        lookup_case{"empty_name", {"=odd", "A=1"}, "", nullptr}, lookup_case{"absent", {"A=1"}, "B", nullptr},
        lookup_case{"no_strings", {}, "A", nullptr}),
    [](const auto& row) { return std::string(row.param.name); });

TEST(FindInEnvironment, StopsAtTheEndOfABlockWithoutFinalEntry) {
  const char block[] = {'A', '=', '1', 0, 'B', '=', '2'};  // no NUL behind the last value
  EXPECT_STREQ(dos::find_in_environment(block, sizeof block, "A"), "1");
  EXPECT_EQ(dos::find_in_environment(block, sizeof block, "B"), nullptr);
  const char cut_name[] = {'L', 'O', 'N', 'G'};
  EXPECT_EQ(dos::find_in_environment(cut_name, sizeof cut_name, "LONGER"), nullptr);
  EXPECT_EQ(dos::find_in_environment(cut_name, 0, "L"), nullptr);
}

struct path_case {
  const char* name;
  uint16_t version;
  std::string path;
  std::string expected;
};

class ProgramPath : public ::testing::TestWithParam<path_case> {};

TEST_P(ProgramPath, ComesFromBehindTheEnvironment) {
  const path_case& c = GetParam();
  sim::reset();
  sim::dos().version = c.version;
  sim::dos().environment = sim::environment_block({"COMSPEC=Z:\\COMMAND.COM"}, c.path.c_str());
  std::string got;
  EXPECT_EQ(test::run([&] {
              got = dos::program_path();
              return 0;
            }),
            0);
  EXPECT_EQ(got, c.expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, ProgramPath,
                         ::testing::Values(path_case{"dos5", 0x0005, "A:\\WAVINST.EXE", "A:\\WAVINST.EXE"},
                                           path_case{"dos3", 0x0003, "B:\\X.EXE", "B:\\X.EXE"},
                                           path_case{"dos2_has_none", 0x0002, "A:\\WAVINST.EXE", ""},
                                           path_case{"longest", 0x0005, "C:\\" + std::string(122, 'P'),
                                                     "C:\\" + std::string(122, 'P')}),
                         [](const auto& row) { return std::string(row.param.name); });

TEST(ProgramPath, EmptyWithoutAnEnvironment) {
  sim::reset();
  sim::dos().environment.clear();
  test::run([] {
    EXPECT_STREQ(dos::program_path(), "");
    EXPECT_EQ(dos::lookup_env("COMSPEC"), nullptr);
    return 0;
  });
}

TEST(ProgramPath, EmptyEnvironmentStillHasThePath) {
  sim::reset();
  sim::dos().environment = sim::environment_block({}, "A:\\P.EXE");
  test::run([] {
    EXPECT_STREQ(dos::program_path(), "A:\\P.EXE");
    return 0;
  });
}

}  // namespace
