// The .CMP decoder: header, method dispatch and the checks after the data;
// format in docs/cmp-format.md. All state is in one static block: the DOS
// unpacker has one 64 KB segment and no heap.
#include "cmp/decode.h"

#include "cmp/crc32.h"
#include "cmp/decode_stream.h"

namespace cmpdec {

stream st;

static bool read_more();

bool refill() {
  bool more = read_more();
  cmpwin::attach();
  return more;
}

static bool read_more() {
  if (st.at_end || st.failure != CMP_OK)
    return false;
  uint16_t got = 0;
  if (st.src->read(st.src->ctx, st.in, IN_BUFFER_SIZE, &got) != 0) {
    st.failure = CMP_READ_FAILED;
    return false;
  }
  if (got > IN_BUFFER_SIZE) {  // a source that lies is a read failure
    st.failure = CMP_READ_FAILED;
    return false;
  }
  if (got == 0) {
    st.at_end = true;
    return false;
  }
  st.in_pos = 0;
  st.in_len = got;
  return true;
}

cmp_result flush_out() {
  uint16_t n = (uint16_t)(st.out_pos - st.out_done);
  if (n == 0)
    return CMP_OK;
  uint16_t from = (uint16_t)st.out_done;
  uint32_t crc = st.crc;
  for (uint16_t i = 0; i < n; i++) {
    uint8_t b = cmpwin::get((uint16_t)(from + i));
    st.out[i] = b;
    crc = crc32_byte(crc, b);
  }
  st.crc = crc;
  st.out_done = st.out_pos;
  int failed = st.sink->write(st.sink->ctx, st.out, n);
  cmpwin::attach();
  return failed != 0 ? CMP_WRITE_FAILED : CMP_OK;
}

cmp_result range_start() {
  st.range = 0xFFFFFFFFu;
  st.code = 0;
  // The encoder's first byte is always 0 (its carry slot).
  if (next_byte() != 0 && st.failure == CMP_OK)
    return CMP_CORRUPT;
  for (int i = 0; i < 4; i++)
    st.code = st.code << 8 | next_byte();
  return st.failure;
}

}  // namespace cmpdec

using namespace cmpdec;

void cmp_place_window(uint16_t segment) { cmpwin::place(segment); }

uint16_t cmp_decoder_state_size() { return (uint16_t)sizeof(st); }

static bool more_input() {
  if (st.in_pos < st.in_len)
    return true;
  return refill();
}

static cmp_result decode_stored(uint32_t length) {
  for (uint32_t i = 0; i < length; i++) {
    uint8_t b = next_byte();
    if (st.failure != CMP_OK)
      return st.failure;
    cmp_result r = put_byte(b);
    if (r != CMP_OK)
      return r;
  }
  return CMP_OK;
}

cmp_result cmp_decode(const cmp_source& in, const cmp_sink& out, cmp_header* header_out) {
  st.src = &in;
  st.sink = &out;
  st.in_pos = st.in_len = 0;
  st.at_end = false;
  st.failure = CMP_OK;
  st.out_pos = st.out_done = 0;
  st.crc = CRC32_INIT;
  cmpwin::attach();

  uint8_t raw[CMP_HEADER_SIZE];
  uint16_t have = 0;
  while (have < CMP_HEADER_SIZE) {
    uint8_t b = next_byte();
    if (st.failure != CMP_OK)
      break;
    raw[have++] = b;
  }
  if (st.failure == CMP_READ_FAILED)
    return CMP_READ_FAILED;
  if (have < CMP_HEADER_SIZE) {
    // Too short for a header: say "not a .CMP" unless it began like one.
    if (have == 0)
      return CMP_NOT_CMP;
    for (uint16_t i = 0; i < have && i < 4; i++)
      if (raw[i] != CMP_SIGNATURE[i])
        return CMP_NOT_CMP;
    return CMP_TRUNCATED;
  }
  cmp_header h;
  cmp_result r = cmp_parse_header(raw, &h);
  if (r != CMP_OK)
    return r;
  if (header_out)
    *header_out = h;

  // Each method's data.
  switch (h.method) {
    case CMP_METHOD_STORED:
      r = decode_stored(h.length);
      break;
    case CMP_METHOD_GENERAL:
      r = cmp_decode_lz(st, h.length);
      break;
    default:
      r = cmp_decode_audio(h.length);
      break;
  }
  // The audio encoder's flush leaves the code register exactly 0 when the
  // last symbol is decoded; anything else means the tail was damaged.
  if (r == CMP_OK && h.method == CMP_METHOD_AUDIO && st.code != 0)
    r = CMP_CORRUPT;
  if (r == CMP_OK)
    r = flush_out();
  if (r != CMP_OK)
    return r;
  if ((st.crc ^ 0xFFFFFFFFu) != h.crc32)
    return CMP_BAD_CRC;
  // Bytes beyond what the header's length accounts for.
  if (more_input())
    return CMP_BAD_LENGTH;
  if (st.failure == CMP_READ_FAILED)
    return CMP_READ_FAILED;
  return CMP_OK;
}
