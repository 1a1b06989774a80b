// What the installer tests share: the rows of the sound table (from the
// payload list), the texts of the dialogue, the commands a run should hand
// the interpreter, and the commands it did hand over.
#pragma once
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "payload_list.h"
#include "sim_dos.h"

namespace installer_fixture {

const std::vector<std::string> ROWS = payload_rows("WAVINST");
const std::string PROMPT = "Enter desired directory name: ";
const std::string END_PROMPT = "Press any key to continue...";
const std::string GAVE_UP = "\r\nNo directory was given: nothing was installed.\r\n";

// The dialogue's message and prompt after dir failed the test.
inline std::string missing(const std::string& dir) { return "\aDirectory " + dir + " does not exist\r\n" + PROMPT; }

inline std::string progress_lines() {
  std::string lines;
  for (const std::string& row : ROWS)
    lines += row + ".WAV\r\n";
  return lines;
}

const std::string NO_INTERPRETER = " not installed: no command interpreter\r\n";
const std::string NO_MEMORY_INTERPRETER = " not installed: not enough memory for the command interpreter\r\n";
const std::string NO_MEMORY_EXPLODE = " not installed: not enough memory for EXPLODE\r\n";
const std::string TOO_LONG = " not installed: the command would be too long\r\n";

// The progress lines when no row's command could run, each followed by
// the line that says so.
inline std::string unrun_lines(const std::string& why) {
  std::string lines;
  for (const std::string& row : ROWS)
    lines += row + ".WAV\r\n" + row + ".WAV" + why;
  return lines;
}

// The command each row hands the interpreter: source is the drive ("A:")
// or the program's directory ("A:\\"), explode the word or its path.
inline std::vector<std::string> commands_for(const std::string& source, const std::string& dir,
                                             const std::string& explode = "EXPLODE") {
  const std::string separator = !dir.empty() && dir.back() == '\\' ? "" : "\\";
  std::vector<std::string> commands;
  for (const std::string& row : ROWS)
    commands.push_back(explode + " " + source + row + ".CMP " + dir + separator + row + ".WAV");
  return commands;
}

// The sound table's longest base name: its rows have the longest commands.
inline size_t longest_row() {
  size_t longest = 0;
  for (const std::string& row : ROWS)
    longest = std::max(longest, row.size());
  return longest;
}

// "C:\DDD...": the directory that makes the longest row's command, with the
// source drive A:, exactly length characters long.
inline std::string dir_for_longest_command(size_t length) {
  // EXPLODE A:NAME.CMP DIR\NAME.WAV
  return "C:\\" + std::string(length - 20 - 2 * longest_row() - 3, 'D');
}

// Those of commands that run_command hands on: at most 123 characters.
inline std::vector<std::string> runnable(const std::vector<std::string>& commands) {
  std::vector<std::string> out;
  for (const std::string& command : commands)
    if (command.size() <= 123)
      out.push_back(command);
  return out;
}

// The command carried by each 4B00h tail, whatever became of the call;
// each tail must be a whole one: count byte, "/c ", the command, CR.
inline std::vector<std::string> commands_tried() {
  std::vector<std::string> commands;
  for (const sim::exec_record& e : sim::dos().execs) {
    EXPECT_GE(e.tail.size(), 5u);
    EXPECT_EQ(size_t(uint8_t(e.tail[0])) + 2, e.tail.size()) << "count byte and tail disagree";
    EXPECT_EQ(e.tail.substr(1, 3), "/c ");
    EXPECT_EQ(e.tail.back(), '\r');
    commands.push_back(e.tail.substr(4, e.tail.size() - 5));
  }
  return commands;
}

// C:\WINDOWS exists; the key is 'a'.
inline void windows_exists(sim::machine& m) {
  m.directories.insert("C:\\WINDOWS");
  m.input = "a";
}

// C:\WINDOWS is missing and the user answers D:\WIN; the key is 'a'.
inline void answer_needed(sim::machine& m) {
  m.directories.insert("D:\\");
  m.directories.insert("D:\\WIN");
  m.input = "D:\\WIN\r\na";
}

}  // namespace installer_fixture
