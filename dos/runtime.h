// Internals shared by the start-up code and the services: the start-up
// copy of the environment and the steps every program begins and ends with.
#pragma once
#include <stdint.h>

#include "raw.h"
#include "services.h"

namespace dos {

constexpr uint16_t PROGRAM_PARAGRAPHS = 0x1000;  // code, data and stack: one 64 KB segment
constexpr uint16_t ENV_COPY_SIZE = 16384;        // DOS keeps the environment under 32 KB; 16 KB holds any real one
constexpr uint16_t PSP_ENVIRONMENT = 0x2C;       // PSP word: segment of the environment block
constexpr uint16_t PSP_TAIL = 0x80;              // PSP: count byte, command tail, CR

[[noreturn]] void abnormal_termination();

#ifdef DOS_PROGRAM
// From the linker script: PROGRAM_PARAGRAPHS, or for a compact program
// only its image, .bss and stack (cmake/dos.ld).
extern "C" char __keep_paragraphs[];
inline uint16_t kept_paragraphs() { return uint16_t(reinterpret_cast<uintptr_t>(__keep_paragraphs)); }
#else
inline uint16_t kept_paragraphs() { return PROGRAM_PARAGRAPHS; }
#endif

// The loader gave the program the largest free block; keep one 64 KB
// segment (or what a compact program needs) so that children can be
// loaded. A block too small to grow to that size is the "memory short"
// case, which the program's own program_memory_short reports. Inline:
// start_program and the start-up of a program that copies no environment
// each hold it.
inline void keep_program_segment() {
  if (raw::resize(raw::own_segment(), kept_paragraphs()) != 0)
    program_memory_short(kept_paragraphs());
}

// Gives DOS back the memory beyond the program's segment, copies the
// environment and notes the program path (which stays in the copy). On failure it writes "Abnormal
// program termination" to standard error and ends with status 3.
void start_program();

// Runs program_entry and ends the program with its result.
[[noreturn]] void run_program();

// Copies the environment block (strings, the word count and the program
// path) of the given segment. -1 when it does not fit or the path is too long.
int copy_environment(uint16_t segment, bool has_program_path);

// The strings of the start-up copy, each NAME=value and a NUL, ending with
// an empty string; length counts the final NUL.
const char* environment_strings();
uint16_t environment_length();

// Finds name in an environment block of the given length; safe on any
// bytes, also on a block without its final empty entry.
const char* find_in_environment(const char* block, uint16_t length, const char* name);

// Whether a handle is a character device (4400h), asked once: *cache is 0
// until then, 1 for a file, 2 for a device.
bool handle_is_device(uint16_t handle, uint8_t* cache);

// Forget what earlier calls buffered and asked, as a program's zeroed .bss
// does on DOS; the host tests call these between runs.
void reset_output();
void reset_input();

}  // namespace dos
