// Text helpers of the DOS test programs (svc_text.h).
#include "svc_text.h"

namespace svc_text {

namespace {
const char HEX_DIGITS[] = "0123456789ABCDEF";

// The percent sign is escaped too, so a % in the output can only start an escape; the brackets
// are, because reports use them as delimiters.
bool needs_escape(uint8_t c) { return c < 0x20 || c > 0x7E || c == '%' || c == '[' || c == ']'; }
}  // namespace

uint16_t length(const char* text) {
  uint16_t n = 0;
  while (text[n] != 0)
    ++n;
  return n;
}

bool equal(const char* a, const char* b) {
  for (; *a != 0 && *a == *b; ++a, ++b) {
  }
  // The loop stops at the first difference or at the end of a, so this holds only when both texts
  // end together: "CD" against "CDX" compares NUL with X.
  return *a == *b;
}

char* put_decimal(char* out, int32_t value, uint16_t digits) {
  // Negating as unsigned keeps the lowest value defined: -2147483648 gives magnitude 2147483648.
  uint32_t magnitude = value < 0 ? uint32_t(0) - uint32_t(value) : uint32_t(value);
  if (value < 0)
    *out++ = '-';
  char reversed[12];
  uint16_t n = 0;
  do {
    reversed[n++] = char('0' + magnitude % 10);
    magnitude /= 10;
  } while (magnitude != 0);
  // Digits are stored last first, so padding appended here comes out in front: 7 with digits 4
  // gives 0007. A minus sign is not counted.
  for (; n < digits && n < sizeof reversed; ++n)
    reversed[n] = '0';
  while (n != 0)
    *out++ = reversed[--n];
  *out = 0;
  return out;
}

bool parse_decimal(const char* text, int32_t* value) {
  bool negative = false;
  if (*text == '-') {
    negative = true;
    ++text;
  }
  // Catches a lone "-" as well as empty text.
  if (*text == 0)
    return false;
  int32_t result = 0;
  for (; *text != 0; ++text) {
    if (*text < '0' || *text > '9')
      return false;
    result = result * 10 + (*text - '0');
  }
  *value = negative ? -result : result;
  return true;
}

char* put_escaped(char* out, const uint8_t* bytes, uint16_t count) {
  for (uint16_t i = 0; i < count; ++i) {
    const uint8_t c = bytes[i];
    if (needs_escape(c)) {
      *out++ = '%';
      *out++ = HEX_DIGITS[c >> 4];
      *out++ = HEX_DIGITS[c & 15];
    } else {
      *out++ = char(c);
    }
  }
  *out = 0;
  return out;
}

char* next_word(char** cursor) {
  char* p = *cursor;
  while (*p == ' ')
    ++p;
  char* const word = p;
  while (*p != 0 && *p != ' ')
    ++p;
  // At the end of the text the cursor stays on the NUL, so further calls keep returning an empty
  // word.
  if (*p != 0)
    *p++ = 0;
  *cursor = p;
  return word;
}

char* rest_of_line(char** cursor) {
  char* p = *cursor;
  while (*p == ' ')
    ++p;
  *cursor = p;
  return p;
}

bool parse_hex_word(const char** text, uint16_t* value) {
  const char* p = *text;
  uint16_t v = 0;
  int digits = 0;
  for (; *p != 0 && *p != ' '; ++p, ++digits) {
    const char c = *p;
    uint16_t d;
    if (c >= '0' && c <= '9')
      d = uint16_t(c - '0');
    else if (c >= 'A' && c <= 'F')
      d = uint16_t(c - 'A' + 10);
    else if (c >= 'a' && c <= 'f')
      d = uint16_t(c - 'a' + 10);
    else
      return false;
    v = uint16_t(v << 4 | d);
  }
  // Longer words have already shifted high digits out of v, but are refused here before *value or
  // *text changes.
  if (digits == 0 || digits > 4)
    return false;
  *value = v;
  *text = p;
  return true;
}

}  // namespace svc_text
