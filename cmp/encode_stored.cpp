// Host-only encoder of the stored method (method 0): the bytes as they are,
// and the cost model of cmp/decode_stored.cpp.
#include "cmp/encode_methods.h"

namespace {

// Instructions EXPLODE's decoder spends on a stored file: set-up (the
// header), and per byte the copy into the sink's buffer with the check
// and the source reads, in hundredths. Fitted to bench/count_decode.sh on
// 0 to 120,000 bytes of noise, rounded up: over the count by 2.0% for an
// empty file, 1.3% at 1,000 bytes, under 0.5% from 5,000 on.
constexpr uint64_t STORED_SET_UP = 500;
constexpr uint64_t STORED_PER_100_BYTES = 262;

}  // namespace

uint64_t cmp_stored_estimate(size_t size) {
  return STORED_SET_UP + STORED_PER_100_BYTES * static_cast<uint64_t>(size) / 100;
}

bool cmp_encode_stored(const uint8_t* data, size_t size, double, std::vector<uint8_t>* out, uint64_t* estimate) {
  out->insert(out->end(), data, data + size);
  *estimate = cmp_stored_estimate(size);
  return true;
}
