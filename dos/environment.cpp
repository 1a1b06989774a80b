// The start-up copy of the environment, the program path and lookup_env.
#include "raw.h"
#include "runtime.h"
#include "services.h"

namespace dos {

namespace {
char env_copy[ENV_COPY_SIZE + 2];  // and two NULs that no read overwrites
uint16_t env_length;
uint16_t path_offset;  // in env_copy; 0 while there is no path (env_copy[0] is then 0 or a name)
}  // namespace

const char* environment_strings() { return env_copy; }
uint16_t environment_length() { return env_length; }
// weak: a program built PATH_ONLY takes its path without the copy
// (start_path_only.cpp).
__attribute__((weak)) const char* program_path() { return path_offset != 0 ? env_copy + path_offset : ""; }

// noinline: its one call would take it into the start-up code, and the
// build's check of which programs copy the environment looks for it by name.
__attribute__((noinline)) int copy_environment(uint16_t segment, bool has_program_path) {
  path_offset = 0;
  // One read takes the strings, the word count and the program path. It
  // may run past the end of the environment's block into other memory,
  // which real mode reads without harm; only what lies before the ends
  // found below is used. No environment reads as no strings.
  env_copy[0] = env_copy[1] = 0;
  if (segment != 0)
    raw::far_read(segment, 0, env_copy, ENV_COPY_SIZE);
  // The NULs behind the copy stop every scan below.
  const char* const end = env_copy + ENV_COPY_SIZE;
  const char* p = env_copy;
  while (*p != 0) {  // one string a round; an empty one ends them
    while (*p != 0)
      ++p;
    ++p;
  }
  if (p >= end)
    return -1;
  env_length = uint16_t(p - env_copy + 1);
  // DOS 3.0 and later follow the strings with a word count (1) and the path.
  const char* const path = p + 3;
  if (!has_program_path || path >= end || p[1] == 0)
    return 0;
  const char* q = path;
  while (*q != 0)
    ++q;
  if (q >= end || q > path + MAX_PROGRAM_PATH)
    return -1;
  path_offset = uint16_t(path - env_copy);
  return 0;
}

const char* find_in_environment(const char* block, uint16_t length, const char* name) {
  if (name[0] == 0)
    return nullptr;
  const char* const end = block + length;
  for (const char* entry = block; entry < end && *entry != 0;) {
    const char* p = entry;
    const char* n = name;
    while (p < end && *n != 0 && *p == *n) {
      ++p;
      ++n;
    }
    const bool match = *n == 0 && p < end && *p == '=';
    const char* const value = p + 1;
    while (p < end && *p != 0)
      ++p;
    // An entry that runs off the block is no string to hand out.
    if (p == end)
      return nullptr;
    if (match)
      return value;
    entry = p + 1;
  }
  return nullptr;
}

const char* lookup_env(const char* name) { return find_in_environment(env_copy, env_length, name); }

}  // namespace dos
