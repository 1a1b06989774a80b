// run_command: the command tail, the child's environment and every failure.
#include <gtest/gtest.h>

#include <string>

#include "dos/services.h"
#include "services_entry.h"

namespace {

std::string block_text(const std::vector<uint8_t>& block, size_t n) {
  return std::string(block.begin(), block.begin() + long(std::min(n, block.size())));
}

TEST(RunCommand, HandsTheInterpreterTheTailAndTheEnvironment) {
  sim::reset();
  sim::dos().environment = sim::environment_block({"PATH=Z:\\", "COMSPEC=Z:\\COMMAND.COM", "windir="});
  int result = -2;
  test::run([&] {
    result = dos::run_command("EXPLODE A:NOW_WHAT.CMP C:\\WINDOWS\\NOW_WHAT.WAV");
    return 0;
  });
  EXPECT_EQ(result, 0);
  ASSERT_EQ(sim::dos().execs.size(), 1u);
  const sim::exec_record& e = sim::dos().execs[0];
  EXPECT_EQ(e.program, "Z:\\COMMAND.COM");
  const std::string command = "EXPLODE A:NOW_WHAT.CMP C:\\WINDOWS\\NOW_WHAT.WAV";
  EXPECT_EQ(e.tail, std::string(1, char(command.size() + 3)) + "/c " + command + "\r");
  const char expected_env[] = "PATH=Z:\\\0COMSPEC=Z:\\COMMAND.COM\0windir=\0\0\x01\0Z:\\COMMAND.COM";  // and its NUL
  EXPECT_EQ(block_text(e.environment, sizeof expected_env), std::string(expected_env, sizeof expected_env));
  EXPECT_TRUE(sim::dos().blocks.empty()) << "the child's environment is given back";
}

TEST(RunCommand, UsesTheSwitchCharacterDosReports) {
  sim::reset();
  sim::dos().switch_character = '-';
  test::run([] { return dos::run_command("X"); });
  ASSERT_EQ(sim::dos().execs.size(), 1u);
  EXPECT_EQ(sim::dos().execs[0].tail, std::string("\x04-c X\r", 6));
}

TEST(RunCommand, EmptyEnvironmentStillEndsWithTwoNuls) {
  sim::reset();
  // COMSPEC must be there to run at all; the block then holds it alone.
  sim::dos().environment = sim::environment_block({"COMSPEC=C:\\C.COM"});
  test::run([] { return dos::run_command("X"); });
  ASSERT_EQ(sim::dos().execs.size(), 1u);
  const char expected[] = "COMSPEC=C:\\C.COM\0\0\x01\0C:\\C.COM";  // and its NUL
  EXPECT_EQ(block_text(sim::dos().execs[0].environment, sizeof expected), std::string(expected, sizeof expected));
}

TEST(RunCommand, PendingOutputReachesTheConsoleBeforeTheChildRuns) {
  sim::reset();
  sim::dos().output_is_device = false;
  std::string output_when_child_ran;
  sim::dos().child = [&](sim::machine& m, const sim::exec_record&) {
    output_when_child_ran = m.output;
    m.output += "child\r\n";
  };
  test::run([] {
    dos::write_text("NOW_WHAT.WAV\n");
    dos::run_command("EXPLODE");
    dos::write_text("after\n");
    return 0;
  });
  EXPECT_EQ(output_when_child_ran, "NOW_WHAT.WAV\r\n");
  EXPECT_EQ(sim::dos().output, "NOW_WHAT.WAV\r\nchild\r\nafter\r\n");
}

TEST(RunCommand, ChildReadsTheInputBehindTheLineJustRead) {
  sim::reset();
  sim::dos().input = "answer\r\nfor the child\r\n";
  std::string child_saw;
  sim::dos().child = [&](sim::machine& m, const sim::exec_record&) { child_saw = m.input.substr(m.input_position); };
  test::run([] {
    char line[dos::LINE_SIZE];
    dos::read_line(line);
    return dos::run_command("X");
  });
  EXPECT_EQ(child_saw, "for the child\r\n");
}

struct failure_case {
  const char* name;
  std::function<void(sim::machine&)> setup;
  size_t command_length;
  bool exec_attempted;
  int result = -1;  // RUN_NO_MEMORY where memory ran short
};

class RunCommandFails : public ::testing::TestWithParam<failure_case> {};

TEST_P(RunCommandFails, GivesTheReason) {
  const failure_case& c = GetParam();
  sim::reset();
  c.setup(sim::dos());
  const std::string command(c.command_length, 'c');
  int result = 0;
  test::run([&] {
    result = dos::run_command(command.c_str());
    return 0;
  });
  EXPECT_EQ(result, c.result);
  EXPECT_EQ(sim::dos().execs.size(), c.exec_attempted ? 1u : 0u);
  EXPECT_TRUE(sim::dos().blocks.empty()) << "no memory block left behind";
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RunCommandFails,
    ::testing::Values(
        failure_case{"no_comspec", [](sim::machine& m) { m.environment = sim::environment_block({"PATH=Z:\\"}); }, 10,
                     false},
        failure_case{"empty_comspec", [](sim::machine& m) { m.environment = sim::environment_block({"COMSPEC="}); }, 10,
                     false},
        failure_case{"comspec_other_case",
                     [](sim::machine& m) { m.environment = sim::environment_block({"comspec=Z:\\COMMAND.COM"}); }, 10,
                     false},
        failure_case{"command_of_124", [](sim::machine&) {}, 124, false},
        failure_case{"command_of_127", [](sim::machine&) {}, 127, false},
        failure_case{"no_memory_for_the_environment", [](sim::machine& m) { m.failing.insert(sim::call::allocate); },
                     10, false, dos::RUN_NO_MEMORY},
        failure_case{
            "environment_of_8192",
            [](sim::machine& m) {
              // strings 8175 (with the final NUL), word, "Z:\COMMAND.COM" and NUL: 8192 bytes
              m.environment = sim::environment_block({"COMSPEC=Z:\\COMMAND.COM", "P=" + std::string(8148, 'p')});
            },
            10, false},
        failure_case{"interpreter_missing", [](sim::machine& m) { m.exec_error = 2; }, 10, true},
        // The interpreter is there, but DOS cannot fit it.
        failure_case{"no_memory_for_the_interpreter", [](sim::machine& m) { m.exec_error = 8; }, 10, true,
                     dos::RUN_NO_MEMORY}),
    [](const auto& row) { return std::string(row.param.name); });

TEST(RunCommand, RunsACommandOf123AndAnEnvironmentJustUnder8192) {
  sim::reset();
  sim::dos().environment = sim::environment_block({"COMSPEC=Z:\\COMMAND.COM", "P=" + std::string(8147, 'p')});
  const std::string command(123, 'c');
  int result = -1;
  test::run([&] {
    result = dos::run_command(command.c_str());
    return 0;
  });
  EXPECT_EQ(result, 0);
  ASSERT_EQ(sim::dos().execs.size(), 1u);
  EXPECT_EQ(sim::dos().execs[0].tail.size(), 128u) << "count byte, 126 characters and CR fill the tail";
  EXPECT_EQ(uint8_t(sim::dos().execs[0].tail[0]), 126);
}

}  // namespace
