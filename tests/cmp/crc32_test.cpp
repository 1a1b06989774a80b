// CRC-32 against answers that do not come from cmp/crc32.cpp: the check
// value of the standard, and a bit-at-a-time CRC written here from the
// polynomial. The encoder and the decoder share one table, so a wrong table
// would still pass every round trip.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "cmp/crc32.h"

namespace {

uint32_t finished(const uint8_t* data, size_t size) {
  uint32_t crc = CRC32_INIT;
  for (size_t at = 0; at < size; at += 0xFFFF)
    crc = crc32_update(crc, data + at, uint16_t(size - at < 0xFFFF ? size - at : 0xFFFF));
  return crc ^ 0xFFFFFFFFu;
}

// Reflected polynomial 04C11DB7h, one bit at a time.
uint32_t bitwise(const std::vector<uint8_t>& data) {
  uint32_t crc = 0xFFFFFFFFu;
  for (uint8_t byte : data) {
    crc ^= byte;
    for (int bit = 0; bit < 8; ++bit)
      crc = (crc >> 1) ^ ((crc & 1) ? 0xEDB88320u : 0);
  }
  return crc ^ 0xFFFFFFFFu;
}

TEST(Crc32, KnownAnswers) {
  struct row {
    const char* text;
    uint32_t crc;
  };
  const row rows[] = {
      {"123456789", 0xCBF43926u},
      {"", 0x00000000u},
      {"a", 0xE8B7BE43u},
      {"The quick brown fox jumps over the lazy dog", 0x414FA339u},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.text);
    EXPECT_EQ(finished(reinterpret_cast<const uint8_t*>(r.text), std::strlen(r.text)), r.crc);
  }
}

// Every byte value in every position of the running CRC, and pieces of
// uneven length carried over from one call to the next.
TEST(Crc32, SameAsBitwiseOverEveryByteValue) {
  std::vector<uint8_t> data;
  uint32_t seed = 7;
  for (int i = 0; i < 70000; ++i) {
    seed = seed * 1103515245u + 12345u;
    data.push_back(i < 256 ? uint8_t(i) : uint8_t(seed >> 16));
  }
  EXPECT_EQ(finished(data.data(), data.size()), bitwise(data));
  uint32_t crc = CRC32_INIT;
  size_t at = 0;
  for (uint16_t piece = 1; at < data.size(); piece = uint16_t(piece * 3 % 1021 + 1)) {
    const uint16_t n = uint16_t(std::min<size_t>(piece, data.size() - at));
    crc = crc32_update(crc, data.data() + at, n);
    at += n;
  }
  EXPECT_EQ(crc ^ 0xFFFFFFFFu, bitwise(data));
}

}  // namespace
