// dos_start for a program built NO_ENVIRONMENT (add_dos_program): it keeps
// the 64 KB segment and copies no environment, so the program has no 16 KB
// copy in its .bss and no limit on the environment's size. Linked as an
// object, it takes the place of the weak dos_start of startup.cpp, and
// --gc-sections then drops the copy's code and buffer.
#include "runtime.h"

// used: only the entry code's assembly calls it.
extern "C" __attribute__((used)) void dos_start() { dos::keep_program_segment(); }
