// TICKS: a DOS helper of the test suite that reads the machine's clock
// finely enough to count a program's instructions in DOSBox. At
// cycles=fixed N DOSBox executes N instructions per millisecond of its own
// clock, and that clock stands still while DOSBox does a DOS call's or the
// shell's work on the host, so two readings around a program give the
// instructions it executed, whatever the host's speed.
//
//   TICKS      prints the BIOS tick count and the timer clocks since that
//              tick (1,193,182 a second): "ticks clocks" and CR LF
//   TICKS /2   first puts the timer into the mode the reading needs (see
//              test_raw::timer_rate_mode); run it once before the others
//
// Ends with 0, or 1 for any other argument.
#include "dos/services.h"
#include "tests/dos/svc_text.h"
#include "tests/dos/test_raw.h"

namespace {

char line[24];

}  // namespace

int program_entry() {
  const char* p = dos::command_tail();
  while (*p == ' ')
    ++p;
  if (p[0] == '/' && p[1] == '2' && (p[2] == 0 || p[2] == ' ')) {
    test_raw::timer_rate_mode();
  } else if (*p != 0) {
    dos::write_text("TICKS: the only argument is /2\n");
    return 1;
  }
  uint32_t ticks;
  uint16_t clocks;
  test_raw::read_timer(&ticks, &clocks);
  char* end = svc_text::put_decimal(line, int32_t(ticks));
  *end++ = ' ';
  svc_text::put_decimal(end, clocks);
  dos::write_text("%s\n", line);
  return 0;
}
