// A table with every one of its 64 slots filled: 64 rows, then the end.
#include <gtest/gtest.h>

#include <string>

#include "installer/install_table.h"
#include "sim_dos.h"

// Fills all 64 slots by pasting string literals, runs the installer over them and checks the
// number of commands and the first and last of them. ROW8("F3") gives "F30" to "F37", so each name
// carries its slot number in octal.
#define ROW8(p) p "0", p "1", p "2", p "3", p "4", p "5", p "6", p "7"
#define EXT8 "EXT", "EXT", "EXT", "EXT", "EXT", "EXT", "EXT", "EXT"

const install_table_t install_table = {
    {ROW8("F0"), ROW8("F1"), ROW8("F2"), ROW8("F3"), ROW8("F4"), ROW8("F5"), ROW8("F6"), ROW8("F7")},
    {EXT8, EXT8, EXT8, EXT8, EXT8, EXT8, EXT8, EXT8},
};

TEST(FullTable, HandsAll64RowsOnInSlotOrder) {
  sim::reset();
  sim::dos().directories.insert("C:\\WINDOWS");
  sim::dos().input = "a";
  EXPECT_EQ(sim::run_program(), 97);
  // Must stop the test on failure, since slot 63 (octal 77) is indexed below.
  ASSERT_EQ(sim::dos().execs.size(), 64u);
  EXPECT_NE(sim::dos().execs[0].tail.find("EXPLODE A:\\F00.CMP C:\\WINDOWS\\F00.EXT"), std::string::npos);
  EXPECT_NE(sim::dos().execs[63].tail.find("EXPLODE A:\\F77.CMP C:\\WINDOWS\\F77.EXT"), std::string::npos);
}
