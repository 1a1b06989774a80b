// Decoder of the stored method (method 0): the original bytes as they are,
// handed on a run at a time from the input buffer (a run ends where the
// input buffer or the file does) by put_run. Nothing copies from them, so
// they never pass through the window.
#include "cmp/decode_stream.h"

using namespace cmpdec;

cmp_result cmp_decode_stored(stream& s, uint32_t length) {
  while (s.out_pos < length) {
    if (s.in_pos == s.in_len && !refill(s))
      return s.failure != CMP_OK ? s.failure : CMP_TRUNCATED;
    uint16_t n = static_cast<uint16_t>(s.in_len - s.in_pos);
    if (n > length - s.out_pos)
      n = static_cast<uint16_t>(length - s.out_pos);
    const cmp_result r = put_run(s, s.in + s.in_pos, n);
    if (r != CMP_OK)
      return r;
    s.in_pos = static_cast<uint16_t>(s.in_pos + n);
  }
  return put_rest(s);
}
