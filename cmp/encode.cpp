// Host-only .CMP encoder: the header, stored data, and the dispatch to each
// method's encoder (cmp/encode_methods.h).
#include "cmp/encode.h"

#include "cmp/crc32.h"
#include "cmp/encode_methods.h"

bool cmp_encode_method(const uint8_t* data, size_t size, uint8_t method, uint16_t dos_date,
                       uint16_t dos_time, std::vector<uint8_t>* out) {
  if (size > 0xFFFFFFFFu) return false;
  if (method >= CMP_METHOD_COUNT) return false;

  cmp_header h{};
  h.version = CMP_VERSION;
  h.method = method;
  h.length = (uint32_t)size;
  uint32_t crc = CRC32_INIT;
  for (size_t i = 0; i < size; i += 0x8000)
    crc = crc32_update(crc, data + i, (uint16_t)(size - i < 0x8000 ? size - i : 0x8000));
  h.crc32 = crc ^ 0xFFFFFFFFu;
  h.dos_date = dos_date;
  h.dos_time = dos_time;
  out->assign(CMP_HEADER_SIZE, 0);
  cmp_write_header(h, out->data());

  switch (method) {
    case CMP_METHOD_STORED:
      out->insert(out->end(), data, data + size);
      return true;
    case CMP_METHOD_GENERAL:
      cmp_encode_general(data, size, out);
      return true;
    default:
      return cmp_encode_audio(data, size, out);
  }
}

bool cmp_encode_best(const uint8_t* data, size_t size, uint16_t dos_date, uint16_t dos_time,
                     std::vector<uint8_t>* out) {
  bool any = false;
  for (uint8_t m = 0; m < CMP_METHOD_COUNT; m++) {
    std::vector<uint8_t> candidate;
    if (!cmp_encode_method(data, size, m, dos_date, dos_time, &candidate)) continue;
    if (!any || candidate.size() < out->size()) *out = std::move(candidate);
    any = true;
  }
  return any;
}
