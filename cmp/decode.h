// The .CMP decoder: streams a .CMP from a source to a sink through fixed
// buffers, checking the length and the check sums of what it wrote. Built
// into the DOS unpacker EXPLODE.EXE (freestanding) and into the host tools.
#pragma once
#include <stdint.h>

#include "cmp/cmp_format.h"

// read: 0 ok (*got == 0 means end of input), nonzero: the read failed.
// It may deliver fewer bytes than max at any time.
struct cmp_source {
  void* ctx;
  int (*read)(void* ctx, uint8_t* buf, uint16_t max, uint16_t* got);
};
// write: 0 ok, nonzero: the write failed (disk full, Ctrl-C seen...).
struct cmp_sink {
  void* ctx;
  int (*write)(void* ctx, const uint8_t* buf, uint16_t count);
};

// The decoder's whole state, a block of this many bytes: the caller owns
// one and passes it in (EXPLODE keeps its one in its segment's .bss); what
// it holds is the decoder's own (cmp/decode.cpp checks the size against
// it). Its pointers are 4 bytes on DOS and in the 32-bit counting build, 8
// on a 64-bit host.
constexpr uint16_t CMP_DECODER_STATE_SIZE = sizeof(void*) == 8 ? 18304 : 18296;
struct cmp_decoder {
  alignas(sizeof(void*)) uint8_t state[CMP_DECODER_STATE_SIZE];
};

// Reads and checks the header (signature, version, method): CMP_OK with
// *header filled, or the first failure. No sink yet: the caller can ask for
// the window the file needs (cmp_window_paragraphs) before it makes
// anything to write into.
cmp_result cmp_decode_header(cmp_decoder& d, const cmp_source& in, cmp_header* header);

// The window a file needs, in paragraphs: for a method that copies from its
// past output (cmp/methods.h) its last min(length, 64 KB) bytes rounded up
// to whole paragraphs, since no match reaches before the first byte or past
// the length (cmp/decode_lz.cpp); 0 for the others, which never touch it.
constexpr uint16_t CMP_WINDOW_PARAGRAPHS = CMP_WINDOW_BYTES / 16;  // the most: 64 KB
uint16_t cmp_window_paragraphs(const cmp_header& header);

// The rest of the file after cmp_decode_header, into out: the data, its
// length and check sums. On DOS a method with a window finds it placed
// before (cmp_place_window) with cmp_window_paragraphs(header) of memory.
cmp_result cmp_decode_data(cmp_decoder& d, const cmp_sink& out, const cmp_header& header);

// Both at once, for the host tools and tests, whose window is the whole
// 64 KB placed once (a static array on the host). header_out (may be
// null) gets the header once it has been read.
cmp_result cmp_decode(cmp_decoder& d, const cmp_source& in, const cmp_sink& out, cmp_header* header_out);

// Names the window's segment (DOS; on the host the call does nothing). One
// window serves every stream, one at a time.
void cmp_place_window(uint16_t segment);
