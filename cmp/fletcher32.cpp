// Fletcher-32 (cmp/fletcher32.h). The sums run unreduced over up to 256
// words at a time: from below 65535, sum2 stays under 2^32 for up to 359
// words of FFFFh (256 leave room to spare and divide the eight-word pass).
// Then each is folded back below 65535 by two end-around additions, which
// a 386 does faster than a division.
#include "cmp/fletcher32.h"

namespace {

constexpr uint16_t RUN_WORDS = 256;

uint32_t fold(uint32_t s) {
  s = (s & 0xFFFF) + (s >> 16);
  s = (s & 0xFFFF) + (s >> 16);
  return s == 0xFFFF ? 0 : s;
}

}  // namespace

void fletcher32_update(fletcher32* f, const uint8_t* data, uint16_t count) {
  uint32_t s1 = f->sum1, s2 = f->sum2;
  uint16_t words = static_cast<uint16_t>(count >> 1);
  while (words != 0) {
    uint16_t run = words < RUN_WORDS ? words : RUN_WORDS;
    words = static_cast<uint16_t>(words - run);
#ifdef __i386__
    // Eight words a pass, both sums in registers (g++ -Oz keeps neither in
    // one and takes a word a pass): 27 instructions for 16 bytes.
    uint16_t passes = static_cast<uint16_t>(run >> 3);
    if (passes != 0)
      asm("1:\n"
          "  movzwl (%[p]), %%ecx\n  addl %%ecx, %[a]\n  addl %[a], %[b]\n"
          "  movzwl 2(%[p]), %%ecx\n  addl %%ecx, %[a]\n  addl %[a], %[b]\n"
          "  movzwl 4(%[p]), %%ecx\n  addl %%ecx, %[a]\n  addl %[a], %[b]\n"
          "  movzwl 6(%[p]), %%ecx\n  addl %%ecx, %[a]\n  addl %[a], %[b]\n"
          "  movzwl 8(%[p]), %%ecx\n  addl %%ecx, %[a]\n  addl %[a], %[b]\n"
          "  movzwl 10(%[p]), %%ecx\n  addl %%ecx, %[a]\n  addl %[a], %[b]\n"
          "  movzwl 12(%[p]), %%ecx\n  addl %%ecx, %[a]\n  addl %[a], %[b]\n"
          "  movzwl 14(%[p]), %%ecx\n  addl %%ecx, %[a]\n  addl %[a], %[b]\n"
          "  addl $16, %[p]\n"
          "  decw %[n]\n"
          "  jnz 1b\n"
          : [a] "+r"(s1), [b] "+r"(s2), [p] "+r"(data), [n] "+r"(passes)
          :
          : "ecx", "cc", "memory");
    run &= 7;
#endif
    for (; run != 0; run--, data += 2) {
      s1 += static_cast<uint32_t>(data[0] | data[1] << 8);
      s2 += s1;
    }
    s1 = fold(s1);
    s2 = fold(s2);
  }
  if (count & 1) {
    s1 = fold(s1 + data[0]);
    s2 = fold(s2 + s1);
  }
  f->sum1 = s1;
  f->sum2 = s2;
}

uint32_t fletcher32_of(const uint8_t* data, uint32_t size) {
  constexpr uint32_t PIECE = 0x8000;  // even: only the last piece may be odd
  fletcher32 f = FLETCHER32_INIT;
  for (uint32_t at = 0; at < size; at += PIECE)
    fletcher32_update(&f, data + at, static_cast<uint16_t>(size - at < PIECE ? size - at : PIECE));
  return fletcher32_value(f);
}
