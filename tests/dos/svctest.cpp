// SVCTEST: a DOS program of the test suite that drives the DOS services
// from its command tail and reports on standard output, so that a DOSBox
// scenario can compare bytes.
//
// The tail is one command, or "@FILE": a script of commands, one a line.
// Reports end in LF (CR LF on the way out):
//   CD [path]        change_directory(path) -> "cd R D: X:\DIR": result, the
//                    current drive, then the current directory of the drive
//                    the path names (the current drive for a relative path)
//   PWD d            "pwd D:\DIR", the current directory of drive d
//   WRITE f [a [b]]  write_text(f, a, b), nothing else; in each word ^XX is
//                    the byte XX (hex), "^-" alone the empty text
//   FILL n           n times write_text("fill %s\n", number), numbers 0000..
//   LINES n          n times read_line: "line 0 LEN [text]" or "line -1 kept"
//                    (or "line -1 changed" when the buffer was written)
//   KEY              read_key: "key N"
//   KEYEXIT          end_program(read_key())
//   ENV [name]       lookup_env: "env [name]=[value]" or "env [name] none"
//   PROG             "prog [path]": program_path
//   RUN command      run_command(command) -> "run R"
//   SPAWN s... :: t  runs this program again through 4B00h with an
//                    environment of exactly the strings s (^XX-decoded)
//                    and the tail " t" -> "spawn E S": DOS error, child's
//                    exit status
//   SCREEN file      writes the 80x25 text screen (characters only, a line
//                    of 80 and CR LF per row) into file: what the console
//                    shows at that point
//   EXIT n           end_program(n)
//   RETURN n         returns n from the program's entry
// Text inside [ ] has bytes outside 20h..7Eh and % [ ] as %XX. An unknown
// command reports "what [word]".
#include "dos/raw.h"
#include "dos/services.h"
#include "svc_text.h"

namespace {

constexpr uint16_t TAIL_BYTES = 127;
constexpr uint16_t SCRIPT_SIZE = 6144;
constexpr uint16_t SCRIPT_LINE = 320;
constexpr uint16_t MAX_SPAWN_STRINGS = 16;
constexpr uint16_t ENV_BLOCK_LIMIT = 2048;
constexpr char POISON = '#';
constexpr uint16_t TEXT_SCREEN = 0xB800;  // colour text mode memory
constexpr uint16_t SCREEN_COLUMNS = 80;
constexpr uint16_t SCREEN_ROWS = 25;
const char UNTOUCHED[] = "UNTOUCHED";

char script[SCRIPT_SIZE];
char current[SCRIPT_LINE];
char tail[TAIL_BYTES + 1];
char report[3 * SCRIPT_LINE + 64];
char line_buffer[dos::LINE_SIZE];
uint8_t child_tail[TAIL_BYTES + 1];
char env_block[ENV_BLOCK_LIMIT];
bool returning;
int return_status;

void say(const char* format, const char* a = nullptr, const char* b = nullptr) { dos::write_text(format, a, b); }

const char* decimal(int32_t value) {
  static char number[12];
  svc_text::put_decimal(number, value);
  return number;
}

const char* escaped(const char* text) {
  svc_text::put_escaped(report, reinterpret_cast<const uint8_t*>(text), svc_text::length(text));
  return report;
}

// ^XX is the byte XX; "^-" alone is the empty text. In place: never longer.
char* decode(char* word) {
  if (word[0] == '^' && word[1] == '-' && word[2] == 0) {
    word[0] = 0;
    return word;
  }
  char* out = word;
  for (const char* p = word; *p != 0; ++p) {
    int high = -1, low = -1;
    if (p[0] == '^' && p[1] != 0 && p[2] != 0) {
      auto hex = [](char c) { return c >= '0' && c <= '9' ? c - '0' : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1; };
      high = hex(p[1]);
      low = hex(p[2]);
    }
    if (high >= 0 && low >= 0) {
      *out++ = char(high * 16 + low);
      p += 2;
    } else {
      *out++ = *p;
    }
  }
  *out = 0;
  return word;
}

int32_t number_or(const char* word, int32_t fallback) {
  int32_t value = fallback;
  return svc_text::parse_decimal(word, &value) ? value : fallback;
}

// "X:\DIR" of a drive (0 = current, 1 = A:).
const char* directory_of(uint8_t drive) {
  static char where[dos::FULL_DIR_SIZE];
  if (dos::current_directory(drive == 0 ? 0 : char('A' + drive - 1), where) != 0)
    return "?";
  return where;
}

uint8_t drive_named(const char* path) {
  if (path[0] != 0 && path[1] == ':') {
    const char c = path[0] >= 'a' && path[0] <= 'z' ? char(path[0] - 'a' + 'A') : path[0];
    return uint8_t(c - 'A' + 1);
  }
  return 0;
}

void do_cd(char* path) {
  const int result = dos::change_directory(path);
  const char drive[3] = {char('A' + raw::current_drive()), ':', 0};
  say("cd %s ", decimal(result));
  say("%s %s\n", drive, directory_of(drive_named(path)));
}

void do_lines(int32_t count) {
  for (int32_t i = 0; i < count; ++i) {
    for (uint16_t j = 0; j < dos::LINE_SIZE; ++j)
      line_buffer[j] = POISON;
    for (uint16_t j = 0; j < sizeof UNTOUCHED; ++j)
      line_buffer[j] = UNTOUCHED[j];
    if (dos::read_line(line_buffer) == 0) {
      say("line 0 %s ", decimal(svc_text::length(line_buffer)));
      say("[%s]\n", escaped(line_buffer));
      continue;
    }
    bool kept = svc_text::equal(line_buffer, UNTOUCHED);
    for (uint16_t j = sizeof UNTOUCHED; j < dos::LINE_SIZE; ++j)
      kept = kept && line_buffer[j] == POISON;
    say(kept ? "line -1 kept\n" : "line -1 changed\n");
  }
}

void do_fill(int32_t count) {
  char number[12];
  for (int32_t i = 0; i < count; ++i) {
    svc_text::put_decimal(number, i, 4);
    say("fill %s\n", number);
  }
}

void do_env(const char* name) {
  const char* value = dos::lookup_env(name);
  say("env [%s]", escaped(name));
  if (value == nullptr)
    say(" none\n");
  else
    say("=[%s]\n", escaped(value));
}

// The block is exactly the given strings and the empty one; DOS adds the
// word 1 and the program's name behind it.
void do_spawn(char* cursor) {
  uint16_t used = 0;
  bool fits = true;
  for (;;) {
    char* word = svc_text::next_word(&cursor);
    if (word[0] == 0 || svc_text::equal(word, "::"))
      break;
    decode(word);
    const uint16_t n = svc_text::length(word);
    if (used + n + 2 > ENV_BLOCK_LIMIT) {
      fits = false;
      break;
    }
    for (uint16_t i = 0; i <= n; ++i)
      env_block[used++] = word[i];
  }
  env_block[used++] = 0;
  if (used == 1)
    env_block[used++] = 0;
  const char* text = svc_text::rest_of_line(&cursor);
  const uint16_t tail_length = svc_text::length(text);
  if (!fits || tail_length + 2 > TAIL_BYTES) {
    say("spawn too long\n");
    return;
  }
  child_tail[0] = uint8_t(tail_length + 1);
  child_tail[1] = ' ';
  for (uint16_t i = 0; i < tail_length; ++i)
    child_tail[2 + i] = uint8_t(text[i]);
  child_tail[2 + tail_length] = '\r';
  uint16_t segment = 0;
  const uint16_t allocated = raw::allocate(uint16_t((used + 15) / 16), &segment);
  if (allocated != 0) {
    say("spawn no memory %s\n", decimal(allocated));
    return;
  }
  raw::far_write(segment, 0, env_block, used);
  // The child writes to the same handle: what we hold must go first.
  dos::flush_output();
  const uint16_t error = raw::exec(dos::program_path(), segment, child_tail);
  raw::release(segment);
  const uint16_t status = error == 0 ? raw::child_status() : 0;
  say("spawn %s ", decimal(error));
  say("%s\n", decimal(status & 0xFF));
}

// Output to the console that write_text still holds would be missing here.
void do_screen(const char* name) {
  uint16_t handle = 0;
  if (raw::create(name, 0, &handle) != 0) {
    say("screen no file\n");
    return;
  }
  uint8_t cells[2 * SCREEN_COLUMNS];
  char row[SCREEN_COLUMNS + 2];
  for (uint16_t r = 0; r < SCREEN_ROWS; ++r) {
    raw::far_read(TEXT_SCREEN, uint16_t(r * sizeof cells), cells, sizeof cells);
    for (uint16_t c = 0; c < SCREEN_COLUMNS; ++c)
      row[c] = char(cells[2 * c]);
    row[SCREEN_COLUMNS] = '\r';
    row[SCREEN_COLUMNS + 1] = '\n';
    uint16_t done = 0;
    raw::write(handle, row, sizeof row, &done);
  }
  raw::close(handle);
}

void execute(char* text) {
  char* cursor = text;
  const char* command = svc_text::next_word(&cursor);
  if (command[0] == 0)
    return;
  if (svc_text::equal(command, "CD")) {
    do_cd(svc_text::rest_of_line(&cursor));
  } else if (svc_text::equal(command, "PWD")) {
    const char* letter = svc_text::next_word(&cursor);
    const char drive[3] = {letter[0], ':', 0};
    say("pwd %s\n", directory_of(drive_named(drive)));
  } else if (svc_text::equal(command, "WRITE")) {
    char* format = decode(svc_text::next_word(&cursor));
    char* a = svc_text::next_word(&cursor);
    const bool has_a = a[0] != 0;
    char* b = svc_text::next_word(&cursor);
    const bool has_b = b[0] != 0;
    dos::write_text(format, has_a ? decode(a) : nullptr, has_b ? decode(b) : nullptr);
  } else if (svc_text::equal(command, "FILL")) {
    do_fill(number_or(svc_text::next_word(&cursor), 0));
  } else if (svc_text::equal(command, "LINES")) {
    do_lines(number_or(svc_text::next_word(&cursor), 1));
  } else if (svc_text::equal(command, "KEY")) {
    say("key %s\n", decimal(dos::read_key()));
  } else if (svc_text::equal(command, "KEYEXIT")) {
    dos::end_program(dos::read_key());
  } else if (svc_text::equal(command, "ENV")) {
    do_env(svc_text::next_word(&cursor));
  } else if (svc_text::equal(command, "PROG")) {
    say("prog [%s]\n", escaped(dos::program_path()));
  } else if (svc_text::equal(command, "RUN")) {
    const int result = dos::run_command(svc_text::rest_of_line(&cursor));
    say("run %s\n", decimal(result));
  } else if (svc_text::equal(command, "SPAWN")) {
    do_spawn(cursor);
  } else if (svc_text::equal(command, "SCREEN")) {
    do_screen(svc_text::next_word(&cursor));
  } else if (svc_text::equal(command, "EXIT")) {
    dos::end_program(int(number_or(svc_text::next_word(&cursor), 0)));
  } else if (svc_text::equal(command, "RETURN")) {
    returning = true;
    return_status = int(number_or(svc_text::next_word(&cursor), 0));
  } else {
    say("what [%s]\n", escaped(command));
  }
}

void run_script(const char* name) {
  uint16_t handle = 0;
  uint16_t got = 0;
  if (raw::open(name, raw::OPEN_READ, &handle) != 0) {
    say("no script [%s]\n", escaped(name));
    return;
  }
  raw::read(handle, script, SCRIPT_SIZE - 1, &got);
  raw::close(handle);
  script[got] = 0;
  for (const char* p = script; *p != 0 && !returning;) {
    uint16_t n = 0;
    while (*p != 0 && *p != '\r' && *p != '\n') {
      if (n < SCRIPT_LINE - 1)
        current[n++] = *p;
      ++p;
    }
    current[n] = 0;
    while (*p == '\r' || *p == '\n')
      ++p;
    execute(current);
  }
}

}  // namespace

int program_entry() {
  // A copy of the tail, which the parser below cuts up in place.
  const char* given = dos::command_tail();
  uint16_t count = 0;
  while (given[count] != 0 && count < TAIL_BYTES) {
    tail[count] = given[count];
    ++count;
  }
  tail[count] = 0;
  char* cursor = tail;
  char* first = svc_text::rest_of_line(&cursor);
  if (first[0] == '@')
    run_script(first + 1);
  else
    execute(first);
  return returning ? return_status : 0;
}
