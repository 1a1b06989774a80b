// The decoder's shared machinery, for the method decoders only (not a public
// interface): the stream every decoder function is handed, with its input
// buffer, the output ring with its check and the one block of per-method
// state, and the primitives that read and write it. The per-byte ones are
// inline, so that a method's inner loop costs no call. Built into
// EXPLODE.EXE and the host tools.
#pragma once
#include <stdint.h>

#include "cmp/decode.h"
#include "cmp/lz_codes.h"
#include "cmp/model_audio.h"
#include "cmp/window.h"
#include "cmp/word_sums.h"

namespace cmpdec {

constexpr uint16_t IN_BUFFER_SIZE = 256;  // one source read per 256 bytes is cheap next to decoding them
// The methods write into the 64 KB window (cmp/window.h), which the LZ
// method also copies its matches from; every OUT_CHUNK bytes the new part
// is copied into a near buffer for the sink, which a far window cannot
// reach, and its check (the word sums) taken on the way.
constexpr uint16_t OUT_CHUNK = 1024;

// State of one method at a time: a method's decoder uses its own member.
union method_state {
  lz_state lz;
  audio_state audio;
};

struct stream {
  const cmp_source* src;
  const cmp_sink* sink;
  uint8_t in[IN_BUFFER_SIZE];
  uint16_t in_pos, in_len;
  bool at_end;         // the source said end of input
  cmp_result failure;  // first input failure, CMP_OK while there is none
  uint8_t out[OUT_CHUNK];
  uint32_t out_pos;   // bytes produced
  uint32_t out_done;  // bytes handed to the sink
  word_sums check;
  method_state m;
};

// Refills the input buffer; false at the end of input or after a failed
// read (recorded in s.failure).
bool refill(stream& s);
// Hands the bytes produced since the last flush to the sink.
cmp_result flush_out(stream& s);
// Hands the first n bytes of s.out to the sink as the next n produced.
cmp_result hand_over(stream& s, uint16_t n);
// For a method that never copies from what it wrote, and so needs no
// window: its bytes gather in s.out, whose first out_pos - out_done bytes
// are the ones not yet handed over, and go to the sink every OUT_CHUNK
// bytes, at the file offsets of the window's flushes; put_rest hands over
// the last, partial chunk, which flush_out would look for in the window.
cmp_result put_run(stream& s, const uint8_t* from, uint16_t count);
cmp_result put_rest(stream& s);

// After the end of input or a failed read it returns 0 and records the
// failure; callers look at s.failure once per output symbol.
__attribute__((always_inline)) inline uint8_t next_byte(stream& s) {
  if (s.in_pos == s.in_len && !refill(s)) {
    if (s.failure == CMP_OK)
      s.failure = CMP_TRUNCATED;
    return 0;
  }
  return s.in[s.in_pos++];
}

inline cmp_result put_byte(stream& s, uint8_t b) {
  cmpwin::put(static_cast<uint16_t>(s.out_pos), b);
  s.out_pos++;
  return (s.out_pos & (OUT_CHUNK - 1)) == 0 ? flush_out(s) : CMP_OK;
}

}  // namespace cmpdec

// The methods' decoders, one per row of cmp/methods.h: each produces
// exactly `length` bytes through put_byte (or the window and flush_out),
// or through put_run and put_rest, and returns CMP_OK, or the first
// failure.
#define CMP_DECODER_DECLARATION(NAME, NUMBER, SUFFIX, TEXT, WINDOW) \
  cmp_result cmp_decode_##SUFFIX(cmpdec::stream& s, uint32_t length);
CMP_METHODS(CMP_DECODER_DECLARATION)
#undef CMP_DECODER_DECLARATION
