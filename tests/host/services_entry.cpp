/*
 * Runs the installed test body as the program, or returns 0 when none is set.
 */
#include "services_entry.h"

namespace test {
std::function<int()> entry;
}

int program_entry() { return test::entry ? test::entry() : 0; }
