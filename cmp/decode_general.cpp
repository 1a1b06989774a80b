// Decoder of the general method (method 1); format in docs/cmp-format.md.
#include "cmp/decode_stream.h"

using namespace cmpdec;

cmp_result cmp_decode_general(uint32_t length) {
  range_decoder rc;
  cmp_result r = range_start();
  if (r != CMP_OK) return r;
  general_init(&st.m.general, st.ring);
  for (uint32_t i = 0; i < length; i++) {
    int b = general_code_byte(&st.m.general, rc, 0);
    // An input failure shows in st.failure, not in b, so it is tested before put_byte: a byte
    // decoded from failed input is never put out.
    if (st.failure != CMP_OK) return st.failure;
    r = put_byte((uint8_t)b);
    if (r != CMP_OK) return r;
  }
  return CMP_OK;
}
