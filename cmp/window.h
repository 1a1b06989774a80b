// The decoder's window of up to 64 KB: the output ring the LZ method writes
// into and copies its matches from. It is a far block of dos/ (outside
// EXPLODE's segment on DOS, an array on the host). Offsets are 16 bits: a
// 64 KB ring wraps by itself; a smaller window is one that the file's own
// length keeps every offset below (cmp/decode_lz.cpp).
#pragma once
#include <stdint.h>

#include "cmp/cmp_format.h"
#include "dos/far_block.h"

static_assert(CMP_WINDOW_BYTES == dos::FAR_BLOCK_SIZE, "the window is the far block its offsets wrap in");

namespace cmpwin {

static_assert(dos::FAR_BLOCK_SIZE == 0x10000, "16-bit offsets wrap at the window's end");

// The DOS build's window is a block of memory the caller names here.
inline void place(uint16_t segment) { dos::far_place(segment); }
// Its size as the file needs it (cmp_window_paragraphs): the host checks
// every access against it.
inline void bound(uint32_t bytes) { dos::far_bound(bytes); }
// Called before decoding and again after every call into the source or the
// sink (DOS may have changed the segment registers there).
inline void attach() { dos::far_attach(); }
inline uint8_t get(uint16_t offset) { return dos::far_get(offset); }
inline void put(uint16_t offset, uint8_t b) { dos::far_put(offset, b); }
// A run out of the window into a near buffer, wrapping at the window's end.
inline void read(uint16_t offset, uint8_t* to, uint16_t count) { dos::far_read(offset, to, count); }
// A match: count bytes from `from` on to `to` on, forward, so that it may
// overlap its own output; to + count stays inside the window.
inline void copy(uint16_t to, uint16_t from, uint16_t count) { dos::far_copy(to, from, count); }

}  // namespace cmpwin
