// A block of up to 64 KB of memory outside the program's own segment (the
// caller gets it from DOS with allocate_block and names it with far_place),
// read and written a byte at a time at 16-bit offsets, so that the offsets
// of a 64 KB block wrap by themselves at its end, or a run at a time out of
// the block into a near buffer and inside it. A smaller block is as large
// as its user proves it never reaches past (far_bound).
//
// In a DOS program (DOS_PROGRAM, set by the DOS compile options) the block
// is reached through GS, which the 16-bit code g++ makes never uses (a 386
// is required anyway). Elsewhere (the host tests and tools) it is a plain
// array, the segment is ignored, and every access is checked against the
// size far_bound gave: one past it stops the process, so that a test or a
// fuzzer sees what on DOS would read or write another program's memory.
#pragma once
#include <stdint.h>

namespace dos {

constexpr uint32_t FAR_BLOCK_SIZE = 0x10000;

#ifdef DOS_PROGRAM

inline uint16_t far_segment;

inline void far_place(uint16_t segment) { far_segment = segment; }
// DOS gave a block of this size; no access is checked here (the host's is).
inline void far_bound(uint32_t) {}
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

// Runs out of the block into a near buffer, and copies inside it, as
// string moves through GS: one instruction and one per move, where a loop
// of plain moves takes seven or more. valgrind takes no segment on a string
// move (it stops there), so the 32-bit counting build (DOS_FLAT_COUNT,
// tools/cmpcount) makes the same moves by the block's flat address, with
// an address addition more. DOS_FAR_ES makes ES the block for a move into
// it (pop %es after); DOS_FAR_GS takes a move's source from the block.
#ifdef DOS_FLAT_COUNT
inline uint8_t* far_flat;  // the block's address, named by the counting driver
#define DOS_FAR_ADDRESS(offset) (far_flat + (offset))
#define DOS_FAR_ES "pushw %%es\n pushw %%ds\n popw %%es\n"
#define DOS_FAR_GS ""
#else
#define DOS_FAR_ADDRESS(offset) static_cast<uint32_t>(offset)
#define DOS_FAR_ES "pushw %%es\n pushw %%gs\n popw %%es\n"
#define DOS_FAR_GS "gs "
#endif

// count bytes from `from` on to `to` on, one at a time forward, so that a
// copy may overlap its own output. The source wraps at the block's end (the
// 16-bit SI does by itself); to + count must not pass it.
inline void far_copy(uint16_t to, uint16_t from, uint16_t count) {
#ifdef DOS_FLAT_COUNT
  const uint32_t room = FAR_BLOCK_SIZE - from;
  if (count > room) {
    far_copy(to, from, static_cast<uint16_t>(room));
    to = static_cast<uint16_t>(to + room);
    from = 0;
    count = static_cast<uint16_t>(count - room);
  }
#endif
  auto d = DOS_FAR_ADDRESS(to);
  auto s = DOS_FAR_ADDRESS(from);
  uint32_t c = count;
  asm volatile(DOS_FAR_ES DOS_FAR_GS "rep movsb\n popw %%es" : "+D"(d), "+S"(s), "+c"(c) : : "memory");
}

// Four bytes at a move up to the block's end (in real mode a move across
// 10000h would fault rather than wrap), the rest byte by byte, wrapping.
inline uint16_t far_words(uint16_t offset, uint16_t count) {
  const uint32_t room = FAR_BLOCK_SIZE - offset;
  return static_cast<uint16_t>((count < room ? count : room) >> 2);
}
// Into a near buffer (ES is the program's segment, as g++ keeps it).
__attribute__((noinline)) inline void far_read(uint16_t offset, uint8_t* to, uint16_t count) {
  const uint16_t words = far_words(offset, count);
  auto s = DOS_FAR_ADDRESS(offset);
  uint32_t c = words;
  asm volatile(DOS_FAR_GS "rep movsl" : "+D"(to), "+S"(s), "+c"(c) : : "memory");
  uint16_t at = static_cast<uint16_t>(offset + words * 4);
  for (count = static_cast<uint16_t>(count - words * 4); count != 0; count--, at++)
    *to++ = far_get(at);
}
#undef DOS_FAR_ADDRESS
#undef DOS_FAR_ES
#undef DOS_FAR_GS

#endif

// A run from one near buffer to another, four bytes at a move. A string
// move here, unlike the far runs above: both ends are in the program's
// segment (ES = DS, as g++'s own code assumes), so valgrind counts it as
// the 386 runs it, one instruction and one per move. Not memcpy: g++ -Oz
// makes a copy of unknown length a byte-at-a-time rep movsb in place
// (125,000 instructions more over the disk's sounds, callgrind).
inline void near_copy(uint8_t* to, const uint8_t* from, uint16_t count) {
#ifdef __i386__
  uint32_t words = count >> 2;
  asm volatile("rep movsl" : "+D"(to), "+S"(from), "+c"(words) : : "memory");
  for (count &= 3; count != 0; count--)
    *to++ = *from++;
#else
  for (; count != 0; count--)
    *to++ = *from++;
#endif
}

#ifndef DOS_PROGRAM

inline uint8_t far_storage[FAR_BLOCK_SIZE];
inline uint32_t far_size = FAR_BLOCK_SIZE;

inline void far_place(uint16_t) {}
inline void far_bound(uint32_t bytes) { far_size = bytes; }
inline void far_attach() {}
inline uint16_t far_inside(uint16_t offset) {
  if (offset >= far_size)
    __builtin_trap();
  return offset;
}
inline uint8_t far_get(uint16_t offset) { return far_storage[far_inside(offset)]; }
inline void far_put(uint16_t offset, uint8_t b) { far_storage[far_inside(offset)] = b; }
// A run into a near buffer; it wraps at the block's end as the byte calls
// do.
inline void far_read(uint16_t offset, uint8_t* to, uint16_t count) {
  for (uint16_t i = 0; i < count; i++)
    to[i] = far_get(static_cast<uint16_t>(offset + i));
}
inline void far_copy(uint16_t to, uint16_t from, uint16_t count) {
  for (; count != 0; count--)
    far_put(to++, far_get(from++));
}

#endif

}  // namespace dos
