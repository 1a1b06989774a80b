// libFuzzer target: EXPLODE's settling of leftovers (explode/leftovers.cpp)
// over a directory of arbitrary files of its pattern and look-alikes, with
// arbitrary notes and attributes, through the simulated DOS. Whatever the
// directory holds: no file changes its bytes, nothing outside the
// destination's directory or the pattern is touched, a name appears only as
// an old file put back under the name its note gives, an old file goes
// only when its note names a file that is there, and a new file without
// its note goes only once the run has expanded.
#include <ctype.h>
#include <stddef.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>

#include <fuzzer/FuzzedDataProvider.h>

#include <map>
#include <string>

#include "explode/leftovers.h"
#include "sim_dos.h"

int program_entry() { return 0; }

namespace {

const std::string DIR = "C:\\WINDOWS\\";
const char* const OTHER_NAMES[] = {"X.WAV", "Y.HLP", "EXPL0100.$$$", "EXPL00G0.$$$", "EXPLORER.$$$"};
const char KINDS[] = "$NOX";
constexpr uint16_t NOT_OURS = 0x07;  // read-only, hidden, system

bool plain(const sim::file& f) { return (f.attributes & NOT_OURS) == 0; }

std::string set_name(int n, char kind) {
  char name[16];
  snprintf(name, sizeof name, "EXPL00%02X.$$%c", n, kind);
  return name;
}

// A note's bytes as DOS would take the name: upper case.
std::string text(const std::vector<uint8_t>& v) {
  std::string s(v.begin(), v.end());
  for (char& c : s)
    c = char(toupper(static_cast<unsigned char>(c)));
  return s;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzedDataProvider in(data, size);
  sim::reset();
  sim::machine& m = sim::dos();
  m.directories.insert("C:\\WINDOWS");
  m.directories.insert("C:\\ELSE");
  m.max_read = in.ConsumeIntegralInRange<size_t>(0, 20);
  const bool relative = in.ConsumeBool();
  const bool expanded = in.ConsumeBool();
  if (relative) {
    m.current_drive = 'A';
    m.current_dir['C'] = "\\WINDOWS";
  }
  const int entries = in.ConsumeIntegralInRange<int>(0, 12);
  for (int i = 0; i < entries; ++i) {
    std::string name;
    if (in.ConsumeBool())
      name = set_name(in.ConsumeIntegralInRange<int>(0, 5), KINDS[in.ConsumeIntegralInRange<int>(0, 3)]);
    else
      name = OTHER_NAMES[in.ConsumeIntegralInRange<size_t>(0, sizeof OTHER_NAMES / sizeof OTHER_NAMES[0] - 1)];
    sim::file f;
    f.attributes = uint16_t(in.ConsumeIntegral<uint8_t>() & 0x27);
    // A note is most often a name and CR LF.
    std::string content = in.ConsumeRandomLengthString(160);
    if (in.ConsumeBool())
      content = OTHER_NAMES[content.size() % 2] + std::string("\r\n");
    f.data.assign(content.begin(), content.end());
    m.files[DIR + name] = f;
    m.files["C:\\ELSE\\" + name] = f;
  }
  const std::map<std::string, sim::file> before = m.files;

  clear_leftovers(relative ? "C:OTHER.WAV" : "C:\\WINDOWS\\OTHER.WAV", expanded);

  const std::map<std::string, sim::file>& after = m.files;
  for (const auto& f : after) {
    auto was = before.find(f.first);
    if (was != before.end()) {
      if (f.second.data != was->second.data || f.second.attributes != was->second.attributes)
        abort();  // a file changed in place
      continue;
    }
    // A new name: an old file put back, under the name its note gives.
    if (f.first.rfind(DIR, 0) != 0)
      abort();
    const std::string name = f.first.substr(DIR.size());
    bool put_back = false;
    for (int n = 0; n < 6 && !put_back; ++n) {
      auto old_file = before.find(DIR + set_name(n, 'O'));
      auto note = before.find(DIR + set_name(n, 'N'));
      put_back = old_file != before.end() && !after.count(old_file->first) && note != before.end() &&
                 plain(note->second) && text(note->second.data) == name + "\r\n" &&
                 old_file->second.data == f.second.data;
    }
    if (!put_back)
      abort();
  }
  for (const auto& f : before) {
    if (after.count(f.first))
      continue;
    if (f.first.rfind(DIR, 0) != 0)
      abort();  // outside the destination's directory
    const std::string name = f.first.substr(DIR.size());
    int n = -1;
    char kind = 0;
    for (int k = 0; k < 6; ++k)
      for (const char* c = "$NO"; *c != 0; ++c)
        if (name == set_name(k, *c)) {
          n = k;
          kind = *c;
        }
    if (n < 0)
      abort();  // a name outside the pattern
    if (kind != 'O' && !plain(f.second))
      abort();  // a file EXPLODE never makes
    if (kind == 'N' && after.count(DIR + set_name(n, 'O')))
      abort();  // a note gone while its old file stays
    if (kind == '$' && !expanded && !before.count(DIR + set_name(n, 'N')))
      abort();  // maybe an older EXPLODE's old file, gone by a run that did not expand
    if (kind == 'O') {
      auto note = before.find(DIR + set_name(n, 'N'));
      if (note == before.end() || !plain(note->second))
        abort();  // an old file without its note
      const std::string content = text(note->second.data);
      if (content.size() < 3 || content.compare(content.size() - 2, 2, "\r\n") != 0)
        abort();
      // Gone under its own name: put back under the note's, or the named
      // file was there before.
      const std::string named = DIR + content.substr(0, content.size() - 2);
      if (!after.count(named))
        abort();
    }
  }
  return 0;
}
