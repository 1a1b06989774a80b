// write_text: formatted text on standard output.
#include "raw.h"
#include "runtime.h"
#include "services.h"

namespace dos {

namespace {
constexpr uint16_t OUTPUT_BUFFER_SIZE = 512;

char out_buffer[OUTPUT_BUFFER_SIZE];
uint16_t out_length;
uint8_t out_is_device;

bool output_is_device() { return handle_is_device(raw::STDOUT, &out_is_device); }

void put(char c) {
  if (out_length == OUTPUT_BUFFER_SIZE)
    flush_output();
  out_buffer[out_length++] = c;
}

void put_text_char(char c) {
  if (c == '\n')
    put('\r');
  put(c);
}
}  // namespace

void reset_output() {
  out_length = 0;
  out_is_device = 0;
}

void flush_output() {
  if (out_length == 0)
    return;
  // A short write (disk full) loses the rest: there is nobody to tell.
  uint16_t done = 0;
  raw::write(raw::STDOUT, out_buffer, out_length, &done);
  out_length = 0;
}

void write_text(const char* format, const char* text1, const char* text2) {
  const char* texts[2] = {text1, text2};
  uint16_t next = 0;
  for (const char* p = format; *p != 0; ++p) {
    if (p[0] == '%' && p[1] == 's') {
      const char* text = next < 2 ? texts[next++] : nullptr;
      for (; text != nullptr && *text != 0; ++text)
        put_text_char(*text);
      ++p;
      continue;
    }
    put_text_char(*p);
  }
  // The console shows every text at once, so a prompt is there before the read.
  if (output_is_device())
    flush_output();
}

}  // namespace dos
