// The payload list, package/files.txt (its path is PAYLOAD_LIST, given by
// the build), for the host and codec tests.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

// The file names ("NOW_WHAT.WAV", ...) in list order: those of the installer
// build PROGRAM ("WAVINST"), or all of them for an empty PROGRAM. A list that
// cannot be read or names none ends the test binary at once: an empty table
// would let every loop over it pass.
inline std::vector<std::string> payload_files(const std::string& program = "") {
  std::ifstream list(PAYLOAD_LIST);
  std::vector<std::string> files;
  std::string line;
  while (std::getline(list, line)) {
    std::istringstream fields(line);
    std::string build, name;
    if (fields >> build >> name && build[0] != '#' && (program.empty() || build == program))
      files.push_back(name);
  }
  if (files.empty()) {
    std::fprintf(stderr, "%s: no file for %s\n", PAYLOAD_LIST, program.empty() ? "any build" : program.c_str());
    std::abort();
  }
  return files;
}

// The base names of PROGRAM's files ("WAVINST": NOW_WHAT, BELLS, ...), the
// rows of its install table.
inline std::vector<std::string> payload_rows(const std::string& program) {
  std::vector<std::string> rows;
  for (const std::string& name : payload_files(program))
    rows.push_back(name.substr(0, name.find('.')));
  return rows;
}
