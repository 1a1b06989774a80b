// LONGDIR: a resident DOS helper of the test suite. Once started, INT 21h
// AH=3Bh (change directory) succeeds for every path of LONG_NAME characters
// or more, without DOS and without changing any current directory, as a
// redirector that takes long names might. DOSBox refuses such names for
// their length alone, so only under this helper can a program that tests a
// long directory name go on to build the commands that name it. Every other
// call goes to DOS unchanged. It stays until DOS is restarted.
//
//   LONGDIR           writes one line and stays resident (status 0)
#include "dos/services.h"
#include "tests/dos/test_raw.h"

namespace {

constexpr uint16_t LONG_NAME = 80;            // DOSBox refuses 80 characters and more
constexpr uint16_t KEEP_PARAGRAPHS = 0x1000;  // the program's whole 64 KB segment, PSP included

}  // namespace

int program_entry() {
  dos::write_text("LONGDIR: directory names of 80 characters or more now pass\n");
  dos::flush_output();
  test_raw::hook_long_directories(LONG_NAME);
  test_raw::stay_resident(0, KEEP_PARAGRAPHS);
}
