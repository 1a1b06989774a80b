// The start-up copy of the environment, the program path and lookup_env.
#include "raw.h"
#include "runtime.h"
#include "services.h"

namespace dos {

namespace {
char env_copy[ENV_COPY_SIZE];
uint16_t env_length;
uint16_t path_offset;  // in env_copy; 0 while there is no path (env_copy[0] is then 0 or a name)
}  // namespace

const char* environment_strings() { return env_copy; }
uint16_t environment_length() { return env_length; }
const char* program_path() { return path_offset != 0 ? env_copy + path_offset : ""; }

int copy_environment(uint16_t segment, bool has_program_path) {
  env_length = 0;
  env_copy[0] = 0;
  path_offset = 0;
  if (segment == 0)
    return 0;
  // One read takes the strings, the word count and the program path. It
  // may run past the end of the environment's block into other memory,
  // which real mode reads without harm; only what lies before the ends
  // found below is used.
  raw::far_read(segment, 0, env_copy, ENV_COPY_SIZE);
  // The strings end with an empty one: a NUL at the start or a NUL behind a NUL.
  uint16_t end = 0;
  if (env_copy[0] != 0) {
    end = 1;
    while (!(env_copy[end] == 0 && env_copy[end - 1] == 0))
      if (++end == ENV_COPY_SIZE)
        return -1;
  }
  env_length = end + 1;
  // DOS 3.0 and later follow the strings with a word count (1) and the path.
  const uint16_t path = env_length + 2;
  if (!has_program_path || path >= ENV_COPY_SIZE || env_copy[env_length] == 0)
    return 0;
  for (uint16_t i = 0; i <= MAX_PROGRAM_PATH && path + i < ENV_COPY_SIZE; ++i) {
    if (env_copy[path + i] == 0) {
      path_offset = path;
      return 0;
    }
  }
  return -1;
}

const char* find_in_environment(const char* block, uint16_t length, const char* name) {
  if (name == nullptr || name[0] == 0)
    return nullptr;
  uint16_t i = 0;
  while (i < length && block[i] != 0) {
    uint16_t j = 0;
    while (name[j] != 0 && i + j < length && block[i + j] == name[j])
      ++j;
    if (name[j] == 0 && i + j < length && block[i + j] == '=') {
      // The value must end inside the block to be handed out as a string.
      uint16_t k = i + j + 1;
      while (k < length && block[k] != 0)
        ++k;
      return k < length ? block + i + j + 1 : nullptr;
    }
    while (i < length && block[i] != 0)
      ++i;
    ++i;
  }
  return nullptr;
}

const char* lookup_env(const char* name) {
  return find_in_environment(env_copy, env_length, name);
}

}  // namespace dos
