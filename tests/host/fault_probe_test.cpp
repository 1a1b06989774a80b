// winprobe with one kind of DOS call failing for the whole run, and with all
// of them failing: it ends with the undisturbed answer, or with a failed
// start (status 3 and the message on standard error), and writes nothing else.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "sim_dos.h"

namespace {

const std::string ABNORMAL = "Abnormal program termination\r\n";

struct scenario {
  const char* name;
  std::vector<std::string> strings;
  uint16_t answer;
  int status;
};

const scenario SCENARIOS[] = {
    {"variable_decides", {"PATH=Z:\\", "windir=C:\\WINDOWS"}, 0x1600, 1},
    {"query_says_windows", {"PATH=Z:\\"}, 0x1603, 1},
    {"query_says_none", {"PATH=Z:\\"}, 0x1680, 0},
};

void start(const scenario& s) {
  sim::reset();
  sim::dos().environment = sim::environment_block(s.strings, "A:\\WINPROBE.EXE");
  sim::dos().mux_answer = s.answer;
}

void expect_answer_or_failed_start(int status, int undisturbed) {
  EXPECT_EQ(sim::dos().output, "");
  if (status == 3) {
    EXPECT_EQ(sim::dos().error_output, ABNORMAL);
    EXPECT_EQ(sim::dos().mux_calls, 0) << "the query was made after a failed start";
  } else {
    EXPECT_EQ(status, undisturbed);
    EXPECT_EQ(sim::dos().error_output, "");
  }
}

TEST(ProbeFault, EachKindOfCallFailingForTheWholeRun) {
  for (const scenario& s : SCENARIOS) {
    for (sim::call c : sim::EVERY_CALL) {
      SCOPED_TRACE(std::string(s.name) + " failing " + sim::name_of(c));
      start(s);
      sim::dos().failing.insert(c);
      const int status = sim::run_program();
      expect_answer_or_failed_start(status, s.status);
      // Only a refused 4Ah may fail the start of the probe.
      EXPECT_EQ(status == 3, c == sim::call::resize);
    }
  }
}

// With writes failing too, even the message is lost; the status still says it.
TEST(ProbeFault, EveryCallFailing) {
  for (const scenario& s : SCENARIOS) {
    for (bool writes_fail : {false, true}) {
      SCOPED_TRACE(std::string(s.name) + (writes_fail ? " writes failing too" : ""));
      start(s);
      sim::dos().failing.insert(std::begin(sim::EVERY_CALL), std::end(sim::EVERY_CALL));
      if (!writes_fail)
        sim::dos().failing.erase(sim::call::write);
      EXPECT_EQ(sim::run_program(), 3);
      EXPECT_EQ(sim::dos().error_output, writes_fail ? "" : ABNORMAL);
      EXPECT_EQ(sim::dos().output, "");
      EXPECT_EQ(sim::dos().mux_calls, 0);
    }
  }
}

// Standard output redirected to a full disk: the probe gives the same
// status and never tries to write there.
TEST(ProbeFault, StatusOutputRedirectedToAFullDisk) {
  for (const scenario& s : SCENARIOS) {
    SCOPED_TRACE(s.name);
    start(s);
    sim::dos().output_is_device = false;
    sim::dos().output_room = 0;
    const int status = sim::run_program();
    EXPECT_EQ(status, s.status);
    EXPECT_TRUE(sim::dos().output_writes.empty()) << "the probe wrote to standard output";
  }
}

}  // namespace
