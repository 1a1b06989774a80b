// The .CMP header: layout in docs/cmp-format.md.
#include "cmp/cmp_format.h"

namespace {

// Offsets inside the header.
constexpr int OFF_VERSION_METHOD = 2;
constexpr int OFF_LENGTH = CMP_LENGTH_AT;
constexpr int OFF_TIME = 6;
constexpr int OFF_DATE = 8;
constexpr int OFF_SUM1 = 10;
constexpr int OFF_SUM2 = 14;
static_assert(OFF_SUM1 == CMP_CHECKED_HEADER, "the check covers every field before it");
static_assert(CMP_CHECKED_HEADER % 2 == 0, "the original bytes' words follow the header's");
static_assert(OFF_SUM2 + 4 == CMP_HEADER_SIZE, "the fields fill the header");

}  // namespace

cmp_result cmp_parse_header(const uint8_t bytes[CMP_HEADER_SIZE], cmp_header* h) {
  for (uint16_t i = 0; i < CMP_SIGNATURE_SIZE; i++)
    if (bytes[i] != CMP_SIGNATURE[i])
      return CMP_NOT_CMP;
  h->version = static_cast<uint8_t>(bytes[OFF_VERSION_METHOD] >> 4);
  h->method = static_cast<uint8_t>(bytes[OFF_VERSION_METHOD] & 15);
  h->length = cmp_get24(bytes + OFF_LENGTH);
  h->dos_time = cmp_get16(bytes + OFF_TIME);
  h->dos_date = cmp_get16(bytes + OFF_DATE);
  h->check.sum1 = cmp_get32(bytes + OFF_SUM1);
  h->check.sum2 = cmp_get32(bytes + OFF_SUM2);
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
  cmp_put16(bytes + OFF_TIME, h.dos_time);
  cmp_put16(bytes + OFF_DATE, h.dos_date);
  cmp_put32(bytes + OFF_SUM1, h.check.sum1);
  cmp_put32(bytes + OFF_SUM2, h.check.sum2);
}

word_sums cmp_check_of(const cmp_header& h, const uint8_t* data, uint32_t size) {
  uint8_t bytes[CMP_HEADER_SIZE];
  cmp_write_header(h, bytes);
  word_sums s = cmp_check_start(bytes);
  word_sums_add(&s, data, size);
  return s;
}
