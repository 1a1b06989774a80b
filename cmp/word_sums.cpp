// The check's two sums (cmp/word_sums.h). Both wrap at 2^32 as the 386's
// 32-bit additions do, so nothing is folded between runs.
#include "cmp/word_sums.h"

void word_sums_update(word_sums* s, const uint8_t* data, uint16_t count) {
  uint32_t s1 = s->sum1, s2 = s->sum2;
  uint16_t words = static_cast<uint16_t>(count >> 1);
#ifdef __i386__
  // Eight words a pass, both sums in registers (g++ -Oz keeps neither in
  // one and takes a word a pass): 27 instructions for 16 bytes.
  uint16_t passes = static_cast<uint16_t>(words >> 3);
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
  words &= 7;
#endif
  for (; words != 0; words--, data += 2) {
    s1 += static_cast<uint32_t>(data[0] | data[1] << 8);
    s2 += s1;
  }
  if (count & 1) {
    s1 += data[0];
    s2 += s1;
  }
  s->sum1 = s1;
  s->sum2 = s2;
}

void word_sums_add(word_sums* s, const uint8_t* data, uint32_t size) {
  constexpr uint32_t PIECE = 0x8000;  // even: only the last piece may be odd
  for (uint32_t at = 0; at < size; at += PIECE)
    word_sums_update(s, data + at, static_cast<uint16_t>(size - at < PIECE ? size - at : PIECE));
}
