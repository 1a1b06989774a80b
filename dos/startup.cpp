// Program start and end, shared by every program.
#include "raw.h"
#include "runtime.h"
#include "services.h"

namespace dos {

namespace {
const char ABNORMAL_MESSAGE[] = "Abnormal program termination\r\n";
}

void abnormal_termination() {
  uint16_t done = 0;
  raw::write(raw::STDERR, ABNORMAL_MESSAGE, sizeof ABNORMAL_MESSAGE - 1, &done);
  raw::terminate(3);
}

}  // namespace dos

// The default for a program without words of its own for it. weak: a
// program's own definition takes its place at the link.
__attribute__((weak)) void program_memory_short(uint16_t) { dos::abnormal_termination(); }

namespace dos {

void start_program() {
  keep_program_segment();
  uint16_t environment = 0;
  raw::far_read(raw::own_segment(), PSP_ENVIRONMENT, &environment, sizeof environment);
  // DOS 3.0 and later put the program's path behind the environment strings.
  const bool has_path = (raw::get_version() & 0xFF) >= 3;
  if (copy_environment(environment, has_path) != 0)
    abnormal_termination();
}

void run_program() { end_program(program_entry()); }

void end_program(int status) {
  // Text goes out through a buffer (output.cpp); what is still in it goes
  // out before DOS closes the handles. The runtime's objects are all linked,
  // so a program that writes nothing holds the flush and its buffer too
  // (39 bytes of code in WINPROBE.EXE, and .bss, which is not in the file).
  flush_output();
  raw::terminate(static_cast<uint8_t>(status & 0xFF));
}

}  // namespace dos

// Called by the entry code in start_dos.cpp. A program built NO_ENVIRONMENT
// links the dos_start of start_without_environment.cpp, which takes the
// place of this one. used: only the assembly calls them, which the
// link-time optimiser does not see.
extern "C" __attribute__((weak, used)) void dos_start() { dos::start_program(); }
extern "C" __attribute__((used)) void dos_run() { dos::run_program(); }
