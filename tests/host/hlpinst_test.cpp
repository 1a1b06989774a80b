// The same installer built with the one-row help-file table.
#include <gtest/gtest.h>

#include "sim_dos.h"

// Runs the whole installer once and checks its status, its output and its single command.
TEST(HelpInstall, InstallsTheHelpFileAlone) {
  sim::reset();
  sim::dos().directories.insert("C:\\WINDOWS");
  sim::dos().output_is_device = false;
  sim::dos().input = "x";
  EXPECT_EQ(sim::run_program(), 'x');
  EXPECT_EQ(sim::dos().output, "VELMORA.HLP\r\nPress any key to continue...");
  ASSERT_EQ(sim::dos().execs.size(), 1u);
  // The count byte 0x30 is 48: three for "/c " and 45 for the command, the CR not counted.
  EXPECT_EQ(sim::dos().execs[0].tail, std::string("\x30/c EXPLODE A:\\VELMORA.CMP C:\\WINDOWS\\VELMORA.HLP\r"));
}
