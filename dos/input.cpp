// read_line and read_key: answers and keys from standard input.
#include "raw.h"
#include "runtime.h"
#include "services.h"

namespace dos {

namespace {
constexpr uint16_t INPUT_BUFFER_SIZE = 512;
constexpr char CTRL_Z = 26;  // end of a text file
// No answer is this long: a line that runs on past it is a source that
// never ends one (DOSBox's NUL device gives zero bytes for ever), and it
// ends the input.
constexpr uint16_t LINE_BOUND = 32768;

uint8_t in_buffer[INPUT_BUFFER_SIZE];
uint16_t in_position;
uint16_t in_length;
bool in_ctrl_z;  // Ctrl-Z seen, or a line past LINE_BOUND: nothing after it is input
uint8_t in_is_device;
char in_line[LINE_SIZE];  // the line so far: the caller's buffer stays as it was if none ends

bool input_is_device() { return handle_is_device(raw::STDIN, &in_is_device); }

// At the end of a redirected file MS-DOS raises a critical error on the
// next read ("Out of input reading drive C", Abort, Fail?), which would
// wait at the console for a key that a redirected run never gets: our
// handler fails the read instead, and a failed read is the end of input.
uint16_t read_input(uint16_t* got) {
  raw::catch_critical_errors();
  const uint16_t error = raw::read(raw::STDIN, in_buffer, INPUT_BUFFER_SIZE, got);
  raw::release_critical_errors();
  return error;
}

// From a file one 512-byte read can take more than the line. Handle 0 is
// shared with read_key and with the children, so move the file pointer back
// to just behind the line; where that fails keep the rest for the next line.
void give_back_unread() {
  if (in_position == in_length || input_is_device())
    return;
  uint32_t position = 0;
  const int32_t unread = int32_t(in_length - in_position);
  if (raw::seek(raw::STDIN, 1, -unread, &position) == 0)
    in_position = in_length = 0;
}
}  // namespace

void reset_input() {
  in_position = in_length = 0;
  in_ctrl_z = false;
  in_is_device = 0;
}

int read_line(char* line) {
  uint16_t length = 0;
  uint16_t taken = 0;
  bool read_any = false;
  while (!in_ctrl_z) {
    if (taken == LINE_BOUND) {
      in_ctrl_z = true;
      read_any = false;
      break;
    }
    if (in_position == in_length) {
      uint16_t got = 0;
      if (read_input(&got) != 0 || got == 0)
        break;
      in_position = 0;
      in_length = got;
    }
    const char c = char(in_buffer[in_position++]);
    if (c == CTRL_Z) {
      in_ctrl_z = true;
      break;
    }
    read_any = true;
    ++taken;
    if (c == '\n')
      break;
    if (c == '\r')
      continue;
    if (length < MAX_LINE)
      in_line[length++] = c;
  }
  give_back_unread();
  if (!read_any)
    return -1;
  for (uint16_t i = 0; i < length; ++i)
    line[i] = in_line[i];
  line[length] = 0;
  return 0;
}

bool input_ended() {
  bool ready = true;
  return in_position == in_length && !input_is_device() && raw::input_status(raw::STDIN, &ready) == 0 && !ready;
}

int read_key() {
  // What read_line took from a file and could not give back (the seek
  // failed) comes first: the file's pointer is already past it.
  if (in_position < in_length)
    return in_buffer[in_position++];
  // 07h has no end of file: DOS hands back whatever AL holds (DOSBox the
  // last byte again, FreeDOS A0h) or raises a critical error (MS-DOS).
  // 4406h tells the end of a redirected file before 07h would read there.
  if (input_ended())
    return NO_KEY;
  const uint8_t key = raw::read_char();
  // A key without a character code comes as 0 and then its scan code; take
  // the scan code too, or it would be read by whoever reads next.
  if (key == 0 && input_is_device())
    raw::read_char();
  return key;
}

}  // namespace dos
