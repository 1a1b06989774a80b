// The .CMP decoder's 64 KB window in EXPLODE.EXE: a block DOS gives outside
// the program's own segment (the caller asks for it and names it with
// place()), reached through GS, which the 16-bit code g++ makes never uses
// (a 386 is required anyway). The decoder's sources find this file in
// place of cmp/window.h through the DOS build's include path; the host
// build keeps the plain array there. Offsets are 16 bits: the ring wraps by
// itself at the end of the segment.
#pragma once
#include <stdint.h>

namespace cmpwin {

inline uint16_t segment;

inline void place(uint16_t block) { segment = block; }
// Loads GS; called before decoding and again after every call into the
// source or the sink, as DOS or a resident program may not keep GS.
inline void attach() { asm volatile("movw %0, %%gs" : : "rm"(segment)); }
inline uint8_t get(uint16_t offset) {
  uint8_t b;
  asm volatile("movb %%gs:(%1), %0" : "=q"(b) : "r"((uint32_t)offset));
  return b;
}
inline void put(uint16_t offset, uint8_t b) { asm volatile("movb %1, %%gs:(%0)" : : "r"((uint32_t)offset), "q"(b)); }

}  // namespace cmpwin
