// run_command: one command through the command interpreter; run_program_file:
// one program started directly.
#include "raw.h"
#include "runtime.h"
#include "services.h"

namespace dos {

namespace {
constexpr uint16_t TAIL_SIZE = PSP_TAIL_SIZE;
constexpr uint16_t CHILD_ENV_LIMIT = 8192;
const char COMSPEC[] = "COMSPEC";
const uint8_t EMPTY_STRINGS[2] = {0, 0};  // an environment without strings
const uint8_t ONE_STRING_AFTER[2] = {1, 0};

uint8_t tail[TAIL_SIZE];

uint16_t text_length(const char* text) {
  uint16_t n = 0;
  while (text[n] != 0)
    ++n;
  return n;
}

// The child gets a copy of the program's environment followed by the word 1
// and the interpreter's path, the layout DOS 3.0 and later hand to a program.
int build_child_environment(const char* interpreter, uint16_t* segment) {
  const uint8_t* strings = reinterpret_cast<const uint8_t*>(environment_strings());
  uint16_t strings_length = environment_length();
  if (strings_length <= 1) {
    strings = EMPTY_STRINGS;
    strings_length = sizeof EMPTY_STRINGS;
  }
  const uint16_t path_length = text_length(interpreter) + 1;
  const uint32_t size = uint32_t(strings_length) + sizeof ONE_STRING_AFTER + path_length;
  if (size >= CHILD_ENV_LIMIT)
    return -1;
  if (raw::allocate(uint16_t((size + 15) / 16), segment) != 0)
    return RUN_NO_MEMORY;
  raw::far_write(*segment, 0, strings, strings_length);
  raw::far_write(*segment, strings_length, ONE_STRING_AFTER, sizeof ONE_STRING_AFTER);
  raw::far_write(*segment, strings_length + sizeof ONE_STRING_AFTER, interpreter, path_length);
  return 0;
}
}  // namespace

int run_command(const char* command) {
  const char* interpreter = lookup_env(COMSPEC);
  if (interpreter == nullptr || interpreter[0] == 0)
    return -1;
  const uint16_t length = text_length(command);
  if (length > MAX_COMMAND)
    return -1;
  // Count byte, switch character, "c ", the command and CR: the interpreter
  // runs the rest of the tail as one command and returns.
  tail[0] = uint8_t(length + 3);
  tail[1] = uint8_t(raw::switch_char());
  tail[2] = 'c';
  tail[3] = ' ';
  for (uint16_t i = 0; i < length; ++i)
    tail[4 + i] = uint8_t(command[i]);
  tail[4 + length] = '\r';
  uint16_t environment = 0;
  const int built = build_child_environment(interpreter, &environment);
  if (built != 0)
    return built;
  // What the program wrote so far must come before anything the child writes.
  flush_output();
  const uint16_t error = raw::exec(interpreter, environment, tail);
  raw::release(environment);
  // 8: the interpreter is there, but DOS has not the memory to load it.
  if (error == raw::ERROR_NO_MEMORY)
    return RUN_NO_MEMORY;
  if (error != 0)
    return -1;
  raw::child_status();
  return 0;
}

int run_program_file(const char* path, uint16_t* ended) {
  *ended = 0;
  static const uint8_t NO_ARGUMENTS[2] = {0, '\r'};
  flush_output();
  // Environment segment 0: DOS gives the child a copy of ours.
  const uint16_t error = raw::exec(path, 0, NO_ARGUMENTS);
  if (error == raw::ERROR_NO_MEMORY)
    return RUN_NO_MEMORY;
  if (error != 0)
    return -1;
  *ended = raw::child_status();
  return 0;
}

}  // namespace dos
