// dos_start for a program built PATH_ONLY (add_dos_program): it keeps its
// segment and takes the program path from the environment, which it does
// not copy, so that it holds no 16 KB copy while the programs it starts
// run (they get DOS's copy of the environment itself). Linked as an object,
// its dos_start and program_path take the place of the weak ones of
// startup.cpp and environment.cpp.
#include "raw.h"
#include "runtime.h"
#include "services.h"

namespace dos {

namespace {
constexpr uint16_t ENVIRONMENT_LIMIT = 0x8000;  // DOS keeps an environment under 32 KB
char path[MAX_PROGRAM_PATH + 1];

uint8_t byte_at(uint16_t segment, uint16_t offset) {
  uint8_t b = 0;
  raw::far_read(segment, offset, &b, 1);
  return b;
}

// The path DOS 3.0 and later put behind the strings' final empty one and
// the word count; false when it is longer than a program path can be.
bool take_path(uint16_t segment) {
  uint16_t at = 0;
  // One string a round; an empty one ends them. No end within the limit
  // is no environment DOS made: no path either.
  while (byte_at(segment, at) != 0) {
    while (at < ENVIRONMENT_LIMIT && byte_at(segment, at) != 0)
      ++at;
    if (at >= ENVIRONMENT_LIMIT)
      return true;
    ++at;
  }
  if (byte_at(segment, uint16_t(at + 1)) == 0)  // no word count: no path
    return true;
  at = uint16_t(at + 3);
  for (uint16_t n = 0; n <= MAX_PROGRAM_PATH; ++n) {
    path[n] = char(byte_at(segment, uint16_t(at + n)));
    if (path[n] == 0)
      return true;
  }
  path[0] = 0;
  return false;
}
}  // namespace

const char* program_path() { return path; }

}  // namespace dos

// used: only the entry code's assembly calls it.
extern "C" __attribute__((used)) void dos_start() {
  dos::keep_program_segment();
  uint16_t environment = 0;
  raw::far_read(raw::own_segment(), dos::PSP_ENVIRONMENT, &environment, sizeof environment);
  if (environment != 0 && (raw::get_version() & 0xFF) >= 3 && !dos::take_path(environment))
    dos::abnormal_termination();
}
