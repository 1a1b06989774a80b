// What the EXPLODE tests share: one source and destination on a simulated
// machine, the file packed, and the temporary files left behind.
#pragma once
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "sim_dos.h"

namespace explode_fixture {

const std::string SOURCE = "A:\\NOW_WHAT.CMP";
const std::string DESTINATION = "C:\\WINDOWS\\NOW_WHAT.WAV";
const std::vector<uint8_t> OLD = {'o', 'l', 'd'};
constexpr uint16_t DATE = (2024 - 1980) << 9 | 3 << 5 | 15;
constexpr uint16_t TIME = 10 << 11 | 30 << 5 | 4;

inline std::vector<uint8_t> original() {
  std::vector<uint8_t> data;
  for (int i = 0; i < 5000; ++i)
    data.push_back(uint8_t((i * 7) ^ (i >> 3)));
  return data;
}

// C:\WINDOWS, the .CMP as SOURCE, maybe an old DESTINATION, and the command
// tail "SOURCE DESTINATION".
inline void set_up(const std::vector<uint8_t>& cmp, bool old_destination) {
  sim::reset();
  sim::dos().directories.insert("C:\\WINDOWS");
  sim::dos().files[SOURCE].data = cmp;
  if (old_destination)
    sim::dos().files[DESTINATION].data = OLD;
  sim::dos().command_tail = " " + SOURCE + " " + DESTINATION;
  sim::dos().output_is_device = false;
}

// Every file of EXPLODE's own pattern (EXPL00nn.$$$, .$$N, .$$O) anywhere.
inline bool of_explode_pattern(const std::string& path) {
  const std::string name = path.substr(path.rfind('\\') + 1);
  const std::string HEX = "0123456789ABCDEF";
  return name.size() == 12 && name.compare(0, 6, "EXPL00") == 0 && HEX.find(name[6]) != std::string::npos &&
         HEX.find(name[7]) != std::string::npos && name.compare(8, 3, ".$$") == 0 &&
         std::string("$NO").find(name[11]) != std::string::npos;
}

// The moment between the two renames, right after a cut: in dir (with its
// backslash), some set's old file holds old and its new file fresh.
inline bool old_waits_beside_new(const std::string& dir, const std::vector<uint8_t>& old,
                                 const std::vector<uint8_t>& fresh) {
  const auto& files = sim::dos().files;
  for (int n = 0; n < 256; ++n) {
    char set[16];
    snprintf(set, sizeof set, "EXPL00%02X.$$", n);
    auto old_file = files.find(dir + set + "O");
    auto new_file = files.find(dir + set + "$");
    if (old_file != files.end() && old_file->second.data == old && new_file != files.end() &&
        new_file->second.data == fresh)
      return true;
  }
  return false;
}

inline std::vector<std::string> temporary_files() {
  std::vector<std::string> names;
  for (const auto& f : sim::dos().files)
    if (of_explode_pattern(f.first))
      names.push_back(f.first);
  return names;
}

// What a run that did not expand may leave of the pattern: a new file of
// a set without its note, which might be an older EXPLODE's old file. The
// names of anything else.
inline std::vector<std::string> leftovers_beyond_unproven() {
  std::vector<std::string> names;
  for (const std::string& name : temporary_files()) {
    const bool unproven = name.back() == '$' && !sim::dos().files.count(name.substr(0, name.size() - 1) + "N");
    if (!unproven)
      names.push_back(name);
  }
  return names;
}

}  // namespace explode_fixture
