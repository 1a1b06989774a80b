// A 64 KB block of memory outside the program's own segment (the caller
// gets it from DOS with allocate_block and names it with far_place), read
// and written a byte at a time at 16-bit offsets, so that the offsets wrap
// by themselves at the end of the block.
//
// In a DOS program (DOS_PROGRAM, set by the DOS compile options) the block
// is reached through GS, which the 16-bit code g++ makes never uses (a 386
// is required anyway). Elsewhere (the host tests and tools) it is a plain
// array and the segment is ignored.
#pragma once
#include <stdint.h>

namespace dos {

constexpr uint32_t FAR_BLOCK_SIZE = 0x10000;

#ifdef DOS_PROGRAM

inline uint16_t far_segment;

inline void far_place(uint16_t segment) { far_segment = segment; }
// Loads GS: before the first access and again after every call that may
// reach DOS, as DOS or a resident program need not keep GS.
inline void far_attach() { asm volatile("movw %0, %%gs" : : "rm"(far_segment)); }
inline uint8_t far_get(uint16_t offset) {
  uint8_t b;
  asm volatile("movb %%gs:(%1), %0" : "=q"(b) : "r"(static_cast<uint32_t>(offset)));
  return b;
}
inline void far_put(uint16_t offset, uint8_t b) {
  asm volatile("movb %1, %%gs:(%0)" : : "r"(static_cast<uint32_t>(offset)), "q"(b));
}

#else

inline uint8_t far_storage[FAR_BLOCK_SIZE];

inline void far_place(uint16_t) {}
inline void far_attach() {}
inline uint8_t far_get(uint16_t offset) { return far_storage[offset]; }
inline void far_put(uint16_t offset, uint8_t b) { far_storage[offset] = b; }

#endif

}  // namespace dos
