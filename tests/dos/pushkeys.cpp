// PUSHKEYS: a DOS helper of the test suite that types for a headless DOSBox.
// It puts keys into the BIOS keyboard buffer, where the next program that
// reads the keyboard finds them as if they had been pressed.
//
//   PUSHKEYS KEY...   each KEY 1 to 4 hex digits: scan code in the high
//                     byte, character code in the low one (1C0D Enter,
//                     3B00 F1, 1E61 a). At most 15, what the buffer holds.
//   PUSHKEYS          reads one character from standard input through DOS
//                     (INT 21h AH=07h) and ends with its code: what the next
//                     program would read, such as the scan code DOS holds
//                     back after an extended key (which DOS gives as 0 and
//                     then the scan code). With nothing to read it waits.
//
// Pushing ends with 0 when every key went in, 1 for a bad argument (nothing
// is pushed then), 2 when the buffer was full before the last key.
#include "dos/raw.h"
#include "dos/services.h"
#include "tests/dos/svc_text.h"
#include "tests/dos/test_raw.h"

namespace {

constexpr int MAX_KEYS = 15;  // the BIOS buffer's 16 words keep one free
constexpr int BAD_ARGUMENT = 1;
constexpr int BUFFER_FULL = 2;

uint16_t keys[MAX_KEYS];
char hex[5];

const char* hex_of(uint16_t key) {
  const char digits[] = "0123456789ABCDEF";
  for (int i = 3; i >= 0; --i, key = uint16_t(key >> 4))
    hex[i] = digits[key & 0xF];
  hex[4] = 0;
  return hex;
}

}  // namespace

int program_entry() {
  const char* p = dos::command_tail();
  int count = 0;
  for (;;) {
    while (*p == ' ')
      ++p;
    if (*p == 0)
      break;
    if (count == MAX_KEYS || !svc_text::parse_hex_word(&p, &keys[count])) {
      dos::write_text("PUSHKEYS: at most 15 keys of 1 to 4 hex digits: %s\n", p);
      return BAD_ARGUMENT;
    }
    ++count;
  }
  if (count == 0)
    return raw::read_char();
  for (int i = 0; i < count; ++i)
    if (test_raw::push_key(keys[i]) != 0) {
      dos::write_text("PUSHKEYS: the keyboard buffer is full at %s\n", hex_of(keys[i]));
      return BUFFER_FULL;
    }
  return 0;
}
