// The payload list, package/files.txt (its path is PAYLOAD_LIST, given by
// the build), for the host and codec tests.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

// The list's rows in order: the installer build and the file name of each.
inline std::vector<std::pair<std::string, std::string>> payload_list_rows() {
  std::ifstream list(PAYLOAD_LIST);
  std::vector<std::pair<std::string, std::string>> rows;
  std::string line;
  while (std::getline(list, line)) {
    std::istringstream fields(line);
    std::string build, name;
    if (fields >> build >> name && build[0] != '#')
      rows.emplace_back(build, name);
  }
  return rows;
}

// The file names ("NOW_WHAT.WAV", ...) in list order: those of the installer
// build PROGRAM ("WAVINST"), or all of them for an empty PROGRAM. A list that
// cannot be read or names none ends the test binary at once: an empty table
// would let every loop over it pass.
inline std::vector<std::string> payload_files(const std::string& program = "") {
  std::vector<std::string> files;
  for (const auto& row : payload_list_rows())
    if (program.empty() || row.first == program)
      files.push_back(row.second);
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

// The installer builds in the order of their first rows, as INSTALL runs
// them.
inline std::vector<std::string> payload_programs() {
  std::vector<std::string> programs;
  for (const auto& row : payload_list_rows()) {
    bool seen = false;
    for (const std::string& p : programs)
      seen = seen || p == row.first;
    if (!seen)
      programs.push_back(row.first);
  }
  return programs;
}
