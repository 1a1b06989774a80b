// The decoder's 64 KB window (the output ring the methods write into and
// the LZ method copies its matches from), on the host: a plain array.
// EXPLODE.EXE gets dos/far/cmp/window.h in its place through its include
// path: there the window is a block of memory DOS gives outside the
// program's own segment. Offsets are 16 bits: the ring wraps by itself.
#pragma once
#include <stdint.h>

namespace cmpwin {

inline uint8_t storage[0x10000];

// The DOS build's window is a block of memory the caller names here.
inline void place(uint16_t) {}
// Called before decoding and again after every call into the source or the
// sink (DOS may have changed the segment registers there).
inline void attach() {}
inline uint8_t get(uint16_t offset) { return storage[offset]; }
inline void put(uint16_t offset, uint8_t b) { storage[offset] = b; }

}  // namespace cmpwin
