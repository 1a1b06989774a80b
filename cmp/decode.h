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

// The decoder's whole state (cmp/decode_stream.h): the caller owns one and
// passes it in; EXPLODE keeps its one in its segment's .bss.
namespace cmpdec {
struct stream;
}

// Decodes one .CMP. header_out (may be null) gets the header once it has
// been read, so that the caller can stamp the file's date and time.
cmp_result cmp_decode(cmpdec::stream& s, const cmp_source& in, const cmp_sink& out, cmp_header* header_out);

// The window of the last 64 KB of output, which the decoder needs besides
// its state. On DOS the caller gets these paragraphs from DOS and names the
// block's segment before cmp_decode; on the host it is a static array and
// the call does nothing. One window serves every stream, one at a time.
constexpr uint16_t CMP_WINDOW_PARAGRAPHS = 0x1000;
void cmp_place_window(uint16_t segment);

// Bytes of a stream's state, for the memory budget.
uint16_t cmp_decoder_state_size();
