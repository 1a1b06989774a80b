// RUNENV: starts one DOS program under the conditions a test asks for and
// writes down how it ended. A DOS helper of the test suite, built on the
// project's runtime (RUNENV.EXE).
//
//   RUNENV plan-file
//
// The plan file has one directive a line (CR LF or LF ends a line; the text
// after the directive's blank is taken byte for byte up to the line end, so
// trailing blanks count). Lines starting with ';' and empty lines are
// skipped. Numbers are hexadecimal, 1 to 4 digits.
//
//   run PATH       the program to start with 4B00h (required)
//   result PATH    the file to write the outcome to (required)
//   env TEXT       one string of the child's environment, as written: case,
//                  empty values and odd names are kept. In file order. The
//                  block then ends as DOS 3.0 and later lay it out: a NUL,
//                  the word 1 and the program's path. No env line: a block
//                  without strings.
//   tail TEXT      the command tail (count byte, TEXT, CR); default empty
//   stdout PATH    the child's standard output goes to this new file
//   stderr PATH    the child's standard error goes to this new file
//   hook AX        INT 2Fh AX=1600h is answered with AX; other functions go
//                  on to the handler that was there
//   count          INT 2Fh AX=1600h is only counted and passed on
//   leave N        all free memory but N paragraphs of the largest block is
//                  taken before the exec, so that the child starts short
//
// The result file holds four lines, decimal numbers:
//   exec E     the DOS error of 4B00h, 0 when the child ran
//   status S   AL of 4Dh: the child's exit status (0 when it did not run)
//   mode M     AH of 4Dh: how it ended, 0 for a normal end
//   mux C      AX=1600h calls the hook saw (0 without hook or count)
//
// RUNENV itself ends with 0 when it wrote the result, 1 for a bad command
// line or plan file, 2 when DOS refused one of its own steps; it then says
// why on standard output. Every vector, handle and block it changed is put
// back before it ends.
#include "dos/raw.h"
#include "dos/services.h"
#include "tests/dos/svc_text.h"
#include "tests/dos/test_raw.h"

namespace {

constexpr uint16_t PLAN_SIZE = 4096;
constexpr uint16_t ENV_SIZE = 4096;
constexpr uint16_t TAIL_SIZE = 128;      // PSP 80h..FFh
constexpr uint16_t MAX_TAIL_TEXT = 126;  // the count byte and CR take the rest
constexpr uint16_t PARAGRAPH = 16;
constexpr uint16_t READ_ONLY = 0;    // 3Dh access mode
constexpr uint16_t NORMAL_FILE = 0;  // 3Ch attributes

constexpr int DONE = 0;
constexpr int BAD_PLAN = 1;
constexpr int DOS_REFUSED = 2;

char own_tail[TAIL_SIZE + 1];
char plan_text[PLAN_SIZE + 1];
uint8_t env_block[ENV_SIZE];
uint8_t child_tail[TAIL_SIZE];
char report[128];

struct plan {
  const char* program = nullptr;
  const char* result = nullptr;
  const char* output = nullptr;
  const char* error = nullptr;
  const char* tail = "";
  bool hook = false;
  bool answer = false;
  uint16_t answer_ax = 0;
  bool leave = false;
  uint16_t leave_paragraphs = 0;
  uint16_t env_length = 0;  // strings and their closing NUL
  uint16_t env_strings = 0;
};

struct outcome {
  uint16_t exec_error = 0;
  uint16_t child = 0;  // 4Dh: AL status, AH mode
  uint16_t mux = 0;
};

uint16_t length_of(const char* text) {
  uint16_t n = 0;
  while (text[n] != 0)
    ++n;
  return n;
}

bool starts_with_word(const char* line, const char* word, const char** rest) {
  while (*word != 0)
    if (*line++ != *word++)
      return false;
  if (*line == 0) {
    *rest = line;
    return true;
  }
  if (*line != ' ')
    return false;
  *rest = line + 1;
  return true;
}

bool parse_hex(const char* text, uint16_t* value) { return svc_text::parse_hex_word(&text, value) && *text == 0; }

int fail(const char* why, const char* what) {
  dos::write_text("RUNENV: %s%s\n", why, what);
  return BAD_PLAN;
}

bool add_env_string(plan& p, const char* text) {
  const uint16_t n = length_of(text);
  if (uint32_t(p.env_length) + n + 1 > ENV_SIZE)
    return false;
  for (uint16_t i = 0; i < n; ++i)
    env_block[p.env_length++] = uint8_t(text[i]);
  env_block[p.env_length++] = 0;
  ++p.env_strings;
  return true;
}

// The NUL that ends the strings (a second one when there are none, so that
// a scan for two NULs stops there), the word 1 and the program's path.
bool finish_env_block(plan& p) {
  const uint16_t path_length = length_of(p.program) + 1;
  const uint16_t end = p.env_strings == 0 ? 2 : 1;
  if (uint32_t(p.env_length) + end + 2 + path_length > ENV_SIZE)
    return false;
  for (uint16_t i = 0; i < end; ++i)
    env_block[p.env_length++] = 0;
  env_block[p.env_length++] = 1;
  env_block[p.env_length++] = 0;
  for (uint16_t i = 0; i < path_length; ++i)
    env_block[p.env_length++] = uint8_t(p.program[i]);
  return true;
}

int read_plan(const char* path, uint16_t* length) {
  uint16_t handle = 0;
  if (raw::open(path, READ_ONLY, &handle) != 0)
    return fail("cannot open ", path);
  uint16_t done = 0;
  const uint16_t error = raw::read(handle, plan_text, PLAN_SIZE, &done);
  raw::close(handle);
  if (error != 0)
    return fail("cannot read ", path);
  if (done == PLAN_SIZE)
    return fail("plan file too long: ", path);
  plan_text[done] = 0;
  *length = done;
  return DONE;
}

// Cuts the plan_text into NUL-ended lines in place and fills the plan.
int parse_plan(uint16_t length, plan& p) {
  char* line = plan_text;
  char* const end = plan_text + length;
  while (line < end) {
    char* eol = line;
    while (eol < end && *eol != '\n')
      ++eol;
    char* next = eol < end ? eol + 1 : end;
    if (eol > line && eol[-1] == '\r')
      --eol;
    *eol = 0;
    const char* arg = nullptr;
    uint16_t number = 0;
    if (line[0] == 0 || line[0] == ';') {
    } else if (starts_with_word(line, "run", &arg)) {
      p.program = arg;
    } else if (starts_with_word(line, "result", &arg)) {
      p.result = arg;
    } else if (starts_with_word(line, "env", &arg)) {
      if (!add_env_string(p, arg))
        return fail("environment too large at ", line);
    } else if (starts_with_word(line, "tail", &arg)) {
      if (length_of(arg) > MAX_TAIL_TEXT)
        return fail("tail too long: ", arg);
      p.tail = arg;
    } else if (starts_with_word(line, "stdout", &arg)) {
      p.output = arg;
    } else if (starts_with_word(line, "stderr", &arg)) {
      p.error = arg;
    } else if (starts_with_word(line, "hook", &arg)) {
      if (!parse_hex(arg, &number))
        return fail("bad number: ", line);
      p.hook = p.answer = true;
      p.answer_ax = number;
    } else if (starts_with_word(line, "count", &arg)) {
      p.hook = true;
      p.answer = false;
    } else if (starts_with_word(line, "leave", &arg)) {
      if (!parse_hex(arg, &number))
        return fail("bad number: ", line);
      p.leave = true;
      p.leave_paragraphs = number;
    } else {
      return fail("unknown line: ", line);
    }
    line = next;
  }
  if (p.program == nullptr || p.program[0] == 0)
    return fail("no run line", "");
  if (p.result == nullptr || p.result[0] == 0)
    return fail("no result line", "");
  if (!finish_env_block(p))
    return fail("environment too large", "");
  return DONE;
}

// Sends handle `which` to a new file; *saved keeps the old one for later.
int redirect(uint16_t which, const char* path, uint16_t* saved) {
  uint16_t file = 0;
  if (raw::create(path, NORMAL_FILE, &file) != 0)
    return fail("cannot create ", path);
  if (test_raw::duplicate(which, saved) != 0 || test_raw::force_duplicate(file, which) != 0) {
    raw::close(file);
    return fail("cannot redirect to ", path);
  }
  raw::close(file);
  return DONE;
}

void restore(uint16_t which, uint16_t saved) {
  test_raw::force_duplicate(saved, which);
  raw::close(saved);
}

int run_child(const plan& p, outcome& o) {
  uint16_t env_segment = 0;
  if (raw::allocate(uint16_t((p.env_length + PARAGRAPH - 1) / PARAGRAPH), &env_segment) != 0)
    return fail("no memory for the environment", "");
  raw::far_write(env_segment, 0, env_block, p.env_length);

  const uint16_t tail_length = length_of(p.tail);
  child_tail[0] = uint8_t(tail_length);
  for (uint16_t i = 0; i < tail_length; ++i)
    child_tail[1 + i] = uint8_t(p.tail[i]);
  child_tail[1 + tail_length] = '\r';

  int status = DONE;
  uint16_t saved_output = 0, saved_error = 0;
  const bool output_redirected =
      p.output != nullptr && (status = redirect(raw::STDOUT, p.output, &saved_output)) == DONE;
  const bool error_redirected =
      status == DONE && p.error != nullptr && (status = redirect(raw::STDERR, p.error, &saved_error)) == DONE;
  if (status == DONE) {
    if (p.hook)
      test_raw::hook_mux(p.answer, p.answer_ax);
    // What is left after this block is all the child can be loaded into.
    uint16_t hog = 0;
    if (p.leave) {
      const uint16_t largest = test_raw::largest_free_block();
      if (largest > p.leave_paragraphs)
        raw::allocate(uint16_t(largest - p.leave_paragraphs), &hog);
    }
    o.exec_error = raw::exec(p.program, env_segment, child_tail);
    if (o.exec_error == 0)
      o.child = raw::child_status();
    if (hog != 0)
      raw::release(hog);
    if (p.hook) {
      o.mux = test_raw::mux_calls();
      test_raw::unhook_mux();
    }
  }
  if (error_redirected)
    restore(raw::STDERR, saved_error);
  if (output_redirected)
    restore(raw::STDOUT, saved_output);
  raw::release(env_segment);
  return status;
}

char* put_text(char* at, const char* text) {
  while (*text != 0)
    *at++ = *text++;
  return at;
}

char* put_decimal(char* at, uint16_t value) {
  char digits[5];
  uint16_t n = 0;
  do {
    digits[n++] = char('0' + value % 10);
    value = uint16_t(value / 10);
  } while (value != 0);
  while (n != 0)
    *at++ = digits[--n];
  return at;
}

char* put_line(char* at, const char* name, uint16_t value) {
  at = put_text(at, name);
  at = put_decimal(at, value);
  *at++ = '\r';
  *at++ = '\n';
  return at;
}

int write_result(const char* path, const outcome& o) {
  char* at = report;
  at = put_line(at, "exec ", o.exec_error);
  at = put_line(at, "status ", uint16_t(o.child & 0xFF));
  at = put_line(at, "mode ", uint16_t(o.child >> 8));
  at = put_line(at, "mux ", o.mux);
  const uint16_t size = uint16_t(at - report);
  uint16_t handle = 0, done = 0;
  if (raw::create(path, NORMAL_FILE, &handle) != 0) {
    dos::write_text("RUNENV: cannot create %s\n", path);
    return DOS_REFUSED;
  }
  const uint16_t error = raw::write(handle, report, size, &done);
  raw::close(handle);
  if (error != 0 || done != size) {
    dos::write_text("RUNENV: cannot write %s\n", path);
    return DOS_REFUSED;
  }
  return DONE;
}

// The first word of our own command tail.
const char* plan_path() {
  // A copy of the tail, cut at the end of its first word below.
  const char* given = dos::command_tail();
  uint16_t count = 0;
  while (given[count] != 0 && count < TAIL_SIZE) {
    own_tail[count] = given[count];
    ++count;
  }
  own_tail[count] = 0;
  char* p = own_tail;
  while (*p == ' ' || *p == '\t')
    ++p;
  char* q = p;
  while (*q != 0 && *q != ' ' && *q != '\t' && *q != '\r')
    ++q;
  *q = 0;
  return p;
}

}  // namespace

int program_entry() {
  const char* path = plan_path();
  if (path[0] == 0)
    return fail("usage: RUNENV plan-file", "");
  uint16_t length = 0;
  plan p;
  if (read_plan(path, &length) != DONE || parse_plan(length, p) != DONE)
    return BAD_PLAN;
  outcome o;
  if (run_child(p, o) != DONE)
    return DOS_REFUSED;
  return write_result(p.result, o);
}
