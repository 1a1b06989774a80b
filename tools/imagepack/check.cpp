// The packed program's check (check.h): its sums, and the two words that
// make them 0.
#include "tools/imagepack/check.h"

namespace imagecheck {

namespace {

uint16_t word_at(const std::vector<uint8_t>& b, size_t at) { return uint16_t(b[at] | b[at + 1] << 8); }

void put_word(std::vector<uint8_t>* b, size_t at, uint16_t v) {
  (*b)[at] = uint8_t(v);
  (*b)[at + 1] = uint8_t(v >> 8);
}

size_t word_offset(size_t i) { return HEADER_LOADED_AT + 2 * i; }

}  // namespace

sums of(const std::vector<uint8_t>& exe) {
  sums s = {0, 0};
  for (size_t at = HEADER_LOADED_AT; at + 1 < exe.size(); at += 2) {
    s.a = uint16_t(s.a + word_at(exe, at));
    s.b = uint16_t(s.b + s.a);
  }
  return s;
}

bool seal(std::vector<uint8_t>* exe) {
  std::vector<uint8_t>& e = *exe;
  if (e.size() < 32 || word_at(e, 0) != 0x5A4D || word_at(e, 8) != 1 || (e.size() - HEADER_LOADED_AT) % 2 != 0)
    return false;
  const size_t n = (e.size() - HEADER_LOADED_AT) / 2;
  put_word(exe, word_offset(SEAL_WORD), 0);
  put_word(exe, word_offset(SEAL_WORD + 1), 0);
  const sums s = of(e);
  // x at w[6] counts n - 6 times in b, y at w[7] n - 7 times:
  // a + x + y = 0 and b + (n - 6) x + (n - 7) y = 0 give
  // x = (n - 7) a - b, y = -a - x.
  const uint16_t x = uint16_t(uint32_t(n - 7) * s.a - s.b);
  const uint16_t y = uint16_t(-s.a - x);
  put_word(exe, word_offset(SEAL_WORD), x);
  put_word(exe, word_offset(SEAL_WORD + 1), y);
  const sums sealed = of(e);
  return sealed.a == 0 && sealed.b == 0;
}

}  // namespace imagecheck
