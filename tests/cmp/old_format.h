// A current .CMP's data behind a header of format version 1 or 2 (20 bytes:
// "CMP" ^Z, version, method, two reserved, length, CRC-32, time, date), as
// those versions wrote it: for the tests that such files are refused, in
// the codec's tests and EXPLODE's.
#pragma once
#include <stdint.h>

#include <vector>

#include "cmp/cmp_format.h"

namespace cmptest {

inline std::vector<uint8_t> old_format(uint8_t version, uint8_t method, const std::vector<uint8_t>& current) {
  cmp_header h{};
  if (cmp_parse_header(current.data(), &h) != CMP_OK)
    return {};
  std::vector<uint8_t> v = {'C', 'M', 'P', 0x1A, version, method, 0, 0};
  v.resize(20);
  cmp_put32(v.data() + 8, h.length);
  cmp_put32(v.data() + 12, h.check.sum1);  // their CRC-32 stood here; refused before it counts
  cmp_put16(v.data() + 16, h.dos_time);
  cmp_put16(v.data() + 18, h.dos_date);
  v.insert(v.end(), current.begin() + CMP_HEADER_SIZE, current.end());
  return v;
}

}  // namespace cmptest
