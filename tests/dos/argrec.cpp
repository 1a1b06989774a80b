// ARGREC: a DOS program of the test suite that records how it was started.
// It also stands in for the unpacker in the installer's tests (copied there
// under the unpacker's name).
//
// Each run appends one record to a log file and writes one line,
// "ARGREC" followed by its command tail (which DOS starts with the blank
// the interpreter leaves), to standard output.
//
// The log is the file the environment variable ARGLOG names; without it,
// ARGREC.LOG in the root of the drive the program was loaded from (so a copy
// on A: logs to A:\ARGREC.LOG). A record is lines ending in CR LF:
//   ARGREC
//   PATH [program path as DOS gave it]
//   TAIL count [bytes of PSP 81h up to and including the CR]
//   ENV [string]                  one per environment string, in order
//   COUNT n                       the word behind the strings (DOS 3+: 1)
//   EPATH [path]                  the name behind that word, when n is 1
//   CWD D:\DIR                    current drive and its current directory
//   IN [line] | IN none           only when ARGIN is set: one line of stdin
//   END
// Between [ and ] every byte outside 20h..7Eh and each of % [ ] is %XX.
// The exit status is the decimal value of ARGRC, 0 without it.
#include "dos/raw.h"
#include "dos/services.h"
#include "svc_text.h"

namespace {

constexpr uint16_t PSP_ENVIRONMENT = 0x2C;
constexpr uint16_t PSP_TAIL = 0x80;
constexpr uint16_t TAIL_BYTES = 127;           // PSP 81h..FFh
constexpr uint16_t ENVIRONMENT_LIMIT = 32768;  // DOS keeps environments below 32 KB
constexpr uint8_t OPEN_WRITE = 1;              // 3Dh AL: write access
constexpr uint16_t LOG_BUFFER_SIZE = 256;
constexpr uint16_t CHUNK = 64;  // bytes escaped at a time
const char DEFAULT_LOG[] = "ARGREC.LOG";

uint8_t log_buffer[LOG_BUFFER_SIZE];
uint16_t log_used;
uint16_t log_handle;
bool log_open;
char escaped[3 * CHUNK + 1];
char tail_text[TAIL_BYTES + 1];
char log_name[dos::LINE_SIZE + 16];
char line[dos::LINE_SIZE];

void log_flush() {
  uint16_t done = 0;
  if (log_open && log_used != 0)
    raw::write(log_handle, log_buffer, log_used, &done);
  log_used = 0;
}

void log_bytes(const char* bytes, uint16_t count) {
  for (uint16_t i = 0; i < count; ++i) {
    if (log_used == LOG_BUFFER_SIZE)
      log_flush();
    log_buffer[log_used++] = uint8_t(bytes[i]);
  }
}

void log_text(const char* text) { log_bytes(text, svc_text::length(text)); }

void log_escaped(const uint8_t* bytes, uint16_t count) {
  while (count != 0) {
    const uint16_t n = count < CHUNK ? count : CHUNK;
    svc_text::put_escaped(escaped, bytes, n);
    log_text(escaped);
    bytes += n;
    count -= n;
  }
}

void log_end_line() { log_text("\r\n"); }

// Far bytes in small pieces: the environment is in another segment.
void log_far_escaped(uint16_t segment, uint16_t offset, uint16_t count) {
  uint8_t piece[CHUNK];
  while (count != 0) {
    const uint16_t n = count < CHUNK ? count : CHUNK;
    raw::far_read(segment, offset, piece, n);
    log_escaped(piece, n);
    offset = uint16_t(offset + n);
    count = uint16_t(count - n);
  }
}

uint8_t far_byte(uint16_t segment, uint16_t offset) {
  uint8_t b = 0;
  raw::far_read(segment, offset, &b, 1);
  return b;
}

// Length of the NUL-terminated far string at offset, bounded by the limit.
uint16_t far_length(uint16_t segment, uint16_t offset) {
  uint16_t n = 0;
  while (uint32_t(offset) + n < ENVIRONMENT_LIMIT && far_byte(segment, uint16_t(offset + n)) != 0)
    ++n;
  return n;
}

const char* choose_log_name() {
  const char* named = dos::lookup_env("ARGLOG");
  if (named != nullptr && named[0] != 0)
    return named;
  const char* path = dos::program_path();
  char* out = log_name;
  if (path[0] != 0 && path[1] == ':') {
    *out++ = path[0];
    *out++ = ':';
    *out++ = '\\';
  }
  for (const char* p = DEFAULT_LOG; *p != 0; ++p)
    *out++ = *p;
  *out = 0;
  return log_name;
}

void open_log() {
  const char* name = choose_log_name();
  uint32_t position = 0;
  if (raw::open(name, OPEN_WRITE, &log_handle) == 0) {
    log_open = raw::seek(log_handle, 2, 0, &position) == 0;
    return;
  }
  log_open = raw::create(name, 0, &log_handle) == 0;
}

void record_tail() {
  const uint16_t self = raw::own_segment();
  uint8_t count = 0;
  uint8_t bytes[TAIL_BYTES];
  raw::far_read(self, PSP_TAIL, &count, 1);
  raw::far_read(self, PSP_TAIL + 1, bytes, TAIL_BYTES);
  uint16_t shown = 0;
  while (shown < TAIL_BYTES && bytes[shown] != '\r')
    ++shown;
  for (uint16_t i = 0; i < shown; ++i)
    tail_text[i] = bytes[i] != 0 ? char(bytes[i]) : ' ';
  tail_text[shown] = 0;
  if (shown < TAIL_BYTES)
    ++shown;  // the CR that ends the tail
  char number[8];
  svc_text::put_decimal(number, count);
  log_text("TAIL ");
  log_text(number);
  log_text(" [");
  log_escaped(bytes, shown);
  log_text("]");
  log_end_line();
}

void record_environment() {
  uint16_t segment = 0;
  raw::far_read(raw::own_segment(), PSP_ENVIRONMENT, &segment, sizeof segment);
  if (segment == 0)
    return;
  uint16_t offset = 0;
  for (;;) {
    const uint16_t n = far_length(segment, offset);
    if (n == 0)
      break;
    log_text("ENV [");
    log_far_escaped(segment, offset, n);
    log_text("]");
    log_end_line();
    offset = uint16_t(offset + n + 1);
    if (offset >= ENVIRONMENT_LIMIT)
      return;
  }
  ++offset;
  uint16_t count = 0;
  raw::far_read(segment, offset, &count, sizeof count);
  char number[8];
  svc_text::put_decimal(number, count);
  log_text("COUNT ");
  log_text(number);
  log_end_line();
  if (count != 1)
    return;
  offset = uint16_t(offset + 2);
  log_text("EPATH [");
  log_far_escaped(segment, offset, far_length(segment, offset));
  log_text("]");
  log_end_line();
}

void record_current_directory() {
  char where[dos::FULL_DIR_SIZE];
  dos::current_directory(0, where);
  log_text("CWD ");
  log_text(where);
  log_end_line();
}

void record_input() {
  if (dos::lookup_env("ARGIN") == nullptr)
    return;
  if (dos::read_line(line) != 0) {
    log_text("IN none");
  } else {
    log_text("IN [");
    log_escaped(reinterpret_cast<const uint8_t*>(line), svc_text::length(line));
    log_text("]");
  }
  log_end_line();
}

}  // namespace

int program_entry() {
  open_log();
  log_text("ARGREC");
  log_end_line();
  const char* path = dos::program_path();
  log_text("PATH [");
  log_escaped(reinterpret_cast<const uint8_t*>(path), svc_text::length(path));
  log_text("]");
  log_end_line();
  record_tail();
  record_environment();
  record_current_directory();
  record_input();
  log_text("END");
  log_end_line();
  log_flush();
  if (log_open)
    raw::close(log_handle);
  dos::write_text("ARGREC%s\n", tail_text);
  int32_t status = 0;
  const char* wanted = dos::lookup_env("ARGRC");
  if (wanted != nullptr)
    svc_text::parse_decimal(wanted, &status);
  return int(status);
}
