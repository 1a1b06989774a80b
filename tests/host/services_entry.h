// The services tests run their checks as the program's entry, so that they
// go through the same start-up and end as a program on DOS.
#pragma once
#include <functional>

#include "sim_dos.h"

namespace test {
extern std::function<int()> entry;

// Runs body as the program on the current simulated machine; the status.
inline int run(std::function<int()> body) {
  entry = std::move(body);
  return sim::run_program();
}
}  // namespace test
