// Decoder of the stored method (method 0): the original bytes as they are,
// copied a run at a time from the input buffer into the window (a run ends
// where the input buffer, the output chunk or the file does) four bytes at a
// move by cmpwin::write, not a call of the primitives per byte.
#include "cmp/decode_stream.h"

using namespace cmpdec;

cmp_result cmp_decode_stored(stream& s, uint32_t length) {
  while (s.out_pos < length) {
    if (s.in_pos == s.in_len && !refill(s))
      return s.failure != CMP_OK ? s.failure : CMP_TRUNCATED;
    uint16_t n = static_cast<uint16_t>(s.in_len - s.in_pos);
    const uint16_t room = static_cast<uint16_t>(OUT_CHUNK - (s.out_pos & (OUT_CHUNK - 1)));
    if (n > room)
      n = room;
    if (n > length - s.out_pos)
      n = static_cast<uint16_t>(length - s.out_pos);
    cmpwin::write(static_cast<uint16_t>(s.out_pos), s.in + s.in_pos, n);
    s.in_pos = static_cast<uint16_t>(s.in_pos + n);
    s.out_pos += n;
    if ((s.out_pos & (OUT_CHUNK - 1)) == 0) {
      const cmp_result r = flush_out(s);
      if (r != CMP_OK)
        return r;
    }
  }
  return CMP_OK;
}
