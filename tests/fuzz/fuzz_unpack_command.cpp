// libFuzzer target: the unpack command from arbitrary fields, and the row
// run through the simulated DOS. The command is never longer than 127
// characters, is exactly its fields when not empty (one backslash between
// directory and file), and a command line reaches the interpreter only
// whole; a row that does not run says so.
#include <stddef.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include <fuzzer/FuzzedDataProvider.h>

#include <string>

#include "dos/runtime.h"
#include "dos/services.h"
#include "installer/unpack.h"
#include "sim_dos.h"

int program_entry() { return 0; }

namespace {

// A field of the given length from the front of the input; a NUL ends it
// as it would a C string.
std::string field(FuzzedDataProvider& in, size_t length) {
  const std::string s = in.ConsumeBytesAsString(length);
  return s.substr(0, s.find('\0'));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // The four lengths come from the last bytes, the fields from the front.
  FuzzedDataProvider in(data, size);
  const size_t drive_length = in.ConsumeIntegralInRange<size_t>(0, 2);
  const size_t name_length = in.ConsumeIntegralInRange<size_t>(0, 8);
  const size_t extension_length = in.ConsumeIntegralInRange<size_t>(0, 3);
  const size_t dir_length = in.ConsumeIntegralInRange<size_t>(0, dos::MAX_LINE);
  const std::string drive = field(in, drive_length);
  const std::string name = field(in, name_length);
  const std::string extension = field(in, extension_length);
  const std::string dir = field(in, dir_length);
  const std::string separator = !dir.empty() && dir.back() == '\\' ? "" : "\\";
  const std::string whole = "EXPLODE " + drive + name + ".CMP " + dir + separator + name + "." + extension;

  char command_line[COMMAND_LINE_SIZE];
  memset(command_line, 'X', COMMAND_LINE_SIZE);
  build_unpack_command("EXPLODE", drive.c_str(), dir.c_str(), name.c_str(), extension.c_str(), command_line);
  const size_t length = strnlen(command_line, COMMAND_LINE_SIZE);
  if (length >= COMMAND_LINE_SIZE)
    abort();  // no terminator inside the buffer
  if (length != 0 && std::string(command_line) != whole)
    abort();  // a cut or altered command
  if ((length == 0) != (whole.size() > COMMAND_LINE_SIZE - 1))
    abort();  // a command that fits must be built

  // The same row through the services: progress line always, the command
  // to the interpreter only whole and only up to 123 characters.
  sim::reset();
  sim::machine& m = sim::dos();
  m.output_is_device = (size & 1) != 0;
  dos::reset_output();
  if (dos::copy_environment(sim::ENV_SEGMENT, true) != 0)
    abort();
  unpack_file("EXPLODE", drive.c_str(), dir.c_str(), name.c_str(), extension.c_str());
  dos::flush_output();
  std::string written = name + "." + extension + "\n";
  if (whole.size() > dos::MAX_COMMAND)
    written += name + "." + extension + " not installed: the command would be too long\n";
  std::string progress;
  for (char c : written)
    progress += c == '\n' ? std::string("\r\n") : std::string(1, c);
  if (m.output != progress)
    abort();
  if (whole.size() <= dos::MAX_COMMAND) {
    if (m.execs.size() != 1)
      abort();
    const std::string& tail = m.execs[0].tail;
    if (tail.size() != whole.size() + 5 || uint8_t(tail[0]) != whole.size() + 3 || tail.compare(1, 3, "/c ") != 0 ||
        tail.compare(4, whole.size(), whole) != 0 || tail.back() != '\r')
      abort();
  } else if (!m.execs.empty()) {
    abort();
  }
  return 0;
}
