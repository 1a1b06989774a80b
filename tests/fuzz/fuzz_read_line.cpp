// libFuzzer target: read_line over arbitrary standard input through the
// simulated DOS, from a file or the console, in arbitrary read sizes, with
// the file pointer movable or not. Each line must come out as the rules
// for an answer say, and the end of input must leave the buffer untouched.
#include <stddef.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include <string>
#include <vector>

#include "dos/runtime.h"
#include "dos/services.h"
#include "sim_dos.h"

int program_entry() { return 0; }

namespace {

constexpr char CTRL_Z = 26;
constexpr size_t GUARD = 16;
constexpr uint8_t POISON = 0xA5;

struct expected_line {
  std::string text;
  size_t end = 0;  // input offset just behind the line's LF; 0 when no LF ended it
};

// The lines a reader must see: input ends at Ctrl-Z; LF ends a line; CR is
// dropped; only the first 127 characters stay; a last line without LF counts
// when anything of it was read.
std::vector<expected_line> lines_of(const std::string& input) {
  std::vector<expected_line> lines;
  expected_line current;
  bool any = false;
  for (size_t i = 0; i < input.size(); ++i) {
    const char c = input[i];
    if (c == CTRL_Z)
      break;
    any = true;
    if (c == '\n') {
      current.end = i + 1;
      lines.push_back(current);
      current = expected_line();
      any = false;
      continue;
    }
    if (c != '\r' && current.text.size() < dos::MAX_LINE)
      current.text += c;
  }
  if (any)
    lines.push_back(current);
  return lines;
}

}  // namespace

// Input: byte 0 the largest read (0: as asked), byte 1 flags (bit 0 console,
// bit 1 the file pointer cannot move back), the rest is standard input.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2)
    return 0;
  sim::reset();
  sim::machine& m = sim::dos();
  m.max_read = data[0];
  m.input_is_device = (data[1] & 1) != 0;
  m.input_seek_fails = (data[1] & 2) != 0;
  m.input.assign(reinterpret_cast<const char*>(data + 2), size - 2);
  dos::reset_input();

  const std::vector<expected_line> expected = lines_of(m.input);
  uint8_t buffer[dos::LINE_SIZE + GUARD];
  for (size_t n = 0; n <= expected.size(); ++n) {
    memset(buffer, POISON, sizeof buffer);
    const int result = dos::read_line(reinterpret_cast<char*>(buffer));
    for (size_t i = dos::LINE_SIZE; i < sizeof buffer; ++i)
      if (buffer[i] != POISON)
        abort();  // written past the 128-byte buffer
    if (n == expected.size()) {
      // No more lines: -1 and the buffer as it was, however often asked.
      if (result != -1)
        abort();
      for (size_t i = 0; i < dos::LINE_SIZE; ++i)
        if (buffer[i] != POISON)
          abort();
      if (dos::read_line(reinterpret_cast<char*>(buffer)) != -1)
        abort();
      break;
    }
    if (result != 0)
      abort();
    // A NUL typed into the answer is kept like any character; the line is
    // the expected bytes and a terminator behind them.
    const std::string& text = expected[n].text;
    if (text.size() > dos::MAX_LINE || buffer[text.size()] != 0 || memcmp(buffer, text.data(), text.size()) != 0)
      abort();  // a long line's rest must not come back as a line of its own
    if (memchr(buffer, '\n', text.size()) != nullptr || memchr(buffer, '\r', text.size()) != nullptr)
      abort();
    // Handle 0 is shared with read_key and the children: from a file whose
    // pointer moves, nothing behind the line may be taken from them.
    if (!m.input_is_device && !m.input_seek_fails && expected[n].end != 0 && m.input_position != expected[n].end)
      abort();
  }
  return 0;
}
