// The .CMP header: layout in docs/cmp-format.md.
#include "cmp/cmp_format.h"

// Offsets inside the header.
const int OFF_VERSION = 4;
const int OFF_METHOD = 5;
const int OFF_FLAGS = 6;  // reserved, written 0, ignored when read
const int OFF_LENGTH = 8;
const int OFF_CRC = 12;
const int OFF_TIME = 16;
const int OFF_DATE = 18;

cmp_result cmp_parse_header(const uint8_t bytes[CMP_HEADER_SIZE], cmp_header* h) {
  for (int i = 0; i < 4; i++)
    if (bytes[i] != CMP_SIGNATURE[i])
      return CMP_NOT_CMP;
  h->version = bytes[OFF_VERSION];
  h->method = bytes[OFF_METHOD];
  h->length = cmp_get32(bytes + OFF_LENGTH);
  h->crc32 = cmp_get32(bytes + OFF_CRC);
  h->dos_time = cmp_get16(bytes + OFF_TIME);
  h->dos_date = cmp_get16(bytes + OFF_DATE);
  if (h->version != CMP_VERSION)
    return CMP_BAD_VERSION;
  if (h->method >= CMP_METHOD_COUNT)
    return CMP_BAD_METHOD;
  return CMP_OK;
}

void cmp_write_header(const cmp_header& h, uint8_t bytes[CMP_HEADER_SIZE]) {
  for (int i = 0; i < 4; i++)
    bytes[i] = CMP_SIGNATURE[i];
  bytes[OFF_VERSION] = h.version;
  bytes[OFF_METHOD] = h.method;
  cmp_put16(bytes + OFF_FLAGS, 0);
  cmp_put32(bytes + OFF_LENGTH, h.length);
  cmp_put32(bytes + OFF_CRC, h.crc32);
  cmp_put16(bytes + OFF_TIME, h.dos_time);
  cmp_put16(bytes + OFF_DATE, h.dos_date);
}
