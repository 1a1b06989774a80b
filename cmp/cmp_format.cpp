// The .CMP header: layout in docs/cmp-format.md.
#include "cmp/cmp_format.h"

namespace {

// Offsets inside the header.
constexpr int OFF_VERSION_METHOD = 2;
constexpr int OFF_LENGTH = 3;
constexpr int OFF_CHECK = 6;
constexpr int OFF_TIME = 10;
constexpr int OFF_DATE = 12;
static_assert(OFF_DATE + 2 == CMP_HEADER_SIZE, "the fields fill the header");

}  // namespace

cmp_result cmp_parse_header(const uint8_t bytes[CMP_HEADER_SIZE], cmp_header* h) {
  for (uint16_t i = 0; i < CMP_SIGNATURE_SIZE; i++)
    if (bytes[i] != CMP_SIGNATURE[i])
      return CMP_NOT_CMP;
  h->version = static_cast<uint8_t>(bytes[OFF_VERSION_METHOD] >> 4);
  h->method = static_cast<uint8_t>(bytes[OFF_VERSION_METHOD] & 15);
  h->length = cmp_get24(bytes + OFF_LENGTH);
  h->check = cmp_get32(bytes + OFF_CHECK);
  h->dos_time = cmp_get16(bytes + OFF_TIME);
  h->dos_date = cmp_get16(bytes + OFF_DATE);
  if (h->version != CMP_VERSION)
    return CMP_BAD_VERSION;
  if (h->method >= CMP_METHOD_COUNT)
    return CMP_BAD_METHOD;
  return CMP_OK;
}

void cmp_write_header(const cmp_header& h, uint8_t bytes[CMP_HEADER_SIZE]) {
  for (uint16_t i = 0; i < CMP_SIGNATURE_SIZE; i++)
    bytes[i] = CMP_SIGNATURE[i];
  bytes[OFF_VERSION_METHOD] = static_cast<uint8_t>(h.version << 4 | (h.method & 15));
  cmp_put24(bytes + OFF_LENGTH, h.length);
  cmp_put32(bytes + OFF_CHECK, h.check);
  cmp_put16(bytes + OFF_TIME, h.dos_time);
  cmp_put16(bytes + OFF_DATE, h.dos_date);
}
