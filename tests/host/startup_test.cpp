// Start-up: what makes a start fail, and that it fails before the program.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "dos/services.h"
#include "services_entry.h"

namespace {

struct start_case {
  const char* name;
  std::function<void(sim::machine&)> setup;
};

class FailedStart : public ::testing::TestWithParam<start_case> {};

TEST_P(FailedStart, SaysAbnormalProgramTerminationAndEndsWith3) {
  sim::reset();
  GetParam().setup(sim::dos());
  bool entered = false;
  EXPECT_EQ(test::run([&] {
              entered = true;
              return 0;
            }),
            3);
  EXPECT_FALSE(entered);
  EXPECT_EQ(sim::dos().error_output, "Abnormal program termination\r\n");
  EXPECT_EQ(sim::dos().output, "");
}

INSTANTIATE_TEST_SUITE_P(Cases, FailedStart,
                         ::testing::Values(start_case{"memory_short", [](sim::machine& m) { m.memory_short = true; }},
                                           start_case{"environment_without_end",
                                                      [](sim::machine& m) {
                                                        m.environment = std::vector<uint8_t>(20000, 'A');
                                                      }},
                                           start_case{"environment_larger_than_the_copy",
                                                      [](sim::machine& m) {
                                                        m.environment =
                                                            sim::environment_block({"BIG=" + std::string(16400, 'x')});
                                                      }},
                                           start_case{"program_path_of_126",
                                                      [](sim::machine& m) {
                                                        const std::string path = "C:\\" + std::string(123, 'P');
                                                        m.environment = sim::environment_block({"A=1"}, path.c_str());
                                                      }}),
                         [](const auto& row) { return std::string(row.param.name); });

TEST(Start, LargeEnvironmentThatFitsIsCopied) {
  sim::reset();
  const std::string value(16000, 'v');
  sim::dos().environment = sim::environment_block({"BIG=" + value, "LAST=1"});
  EXPECT_EQ(test::run([&] {
              const char* got = dos::lookup_env("LAST");
              return got != nullptr && std::string(got) == "1" ? 0 : 1;
            }),
            0);
}

}  // namespace
