// Host-only .CMP encoder: the header, stored data, and the dispatch to each
// method's encoder (cmp/encode_methods.h).
#include "cmp/encode.h"

#include "cmp/crc32.h"
#include "cmp/encode_methods.h"

uint64_t cmp_budget(size_t size) {
  return (uint64_t)CMP_SPEED_BUDGET * (size > CMP_BUDGET_FLOOR ? size : CMP_BUDGET_FLOOR);
}

// Stored data costs a read and a copy per byte (bench/count_decode.sh on
// 5 KB and 50 KB of noise: 31 instructions per byte and 1,600 for set-up).
uint64_t stored_cost(size_t size) { return 2000 + 35 * (uint64_t)size; }

bool cmp_encode_method(const uint8_t* data, size_t size, uint8_t method, uint16_t dos_date, uint16_t dos_time,
                       std::vector<uint8_t>* out, uint64_t* cost) {
  uint64_t ignored;
  if (!cost)
    cost = &ignored;
  *cost = CMP_COST_UNKNOWN;
  if (size > 0xFFFFFFFFu)
    return false;
  if (method >= CMP_METHOD_COUNT)
    return false;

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
      *cost = stored_cost(size);
      return true;
    case CMP_METHOD_GENERAL:
      *cost = cmp_encode_lz(data, size, out);
      return true;
    default:
      return cmp_encode_audio(data, size, cmp_budget(size), out, cost);
  }
}

// A method that gives no estimate is never chosen: every file must expand
// within the budget.
bool cmp_encode_best(const uint8_t* data, size_t size, uint16_t dos_date, uint16_t dos_time, std::vector<uint8_t>* out,
                     uint64_t* cost) {
  bool any = false;
  uint64_t budget = cmp_budget(size);
  for (uint8_t m = 0; m < CMP_METHOD_COUNT; m++) {
    std::vector<uint8_t> candidate;
    uint64_t c = CMP_COST_UNKNOWN;
    if (!cmp_encode_method(data, size, m, dos_date, dos_time, &candidate, &c))
      continue;
    // Stored is the fallback whatever the budget says.
    if (m != CMP_METHOD_STORED && (c == CMP_COST_UNKNOWN || c > budget))
      continue;
    if (!any || candidate.size() < out->size()) {
      *out = std::move(candidate);
      if (cost)
        *cost = c;
    }
    any = true;
  }
  return any;
}
