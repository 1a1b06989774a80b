// The payload list, package/files.txt (its path is PAYLOAD_LIST, given by
// the build), for the host tests: what one installer build installs.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

// The base names of PROGRAM's files ("WAVINST": NOW_WHAT, BELLS, ...), in
// list order. A list that cannot be read ends the test binary at once: an
// empty table would let every loop over it pass.
inline std::vector<std::string> payload_rows(const std::string& program) {
  std::ifstream list(PAYLOAD_LIST);
  std::vector<std::string> rows;
  std::string line;
  while (std::getline(list, line)) {
    std::istringstream fields(line);
    std::string build, name;
    if (fields >> build >> name && build[0] != '#' && build == program)
      rows.push_back(name.substr(0, name.find('.')));
  }
  if (rows.empty()) {
    std::fprintf(stderr, "%s: no file for %s\n", PAYLOAD_LIST, program.c_str());
    std::abort();
  }
  return rows;
}
