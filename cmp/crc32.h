// CRC-32 (IEEE 802.3, reflected, as zip and PNG use it), a byte at a time
// from a 1 KB table that crc32_init builds in memory. Host only: the tests'
// and tools' record of an expansion; the format's own check is its word
// sums (cmp/word_sums.h).
#pragma once
#include <stdint.h>

constexpr uint32_t CRC32_INIT = 0xFFFFFFFFu;
constexpr uint32_t CRC32_POLYNOMIAL = 0xEDB88320u;  // 04C11DB7h reflected
extern uint32_t crc32_table[256];

// Builds the table.
void crc32_init();
// Needs crc32_init first.
inline uint32_t crc32_byte(uint32_t crc, uint8_t b) { return crc32_table[(crc ^ b) & 0xFF] ^ (crc >> 8); }
// Start with CRC32_INIT; the finished CRC is the running value XOR
// 0xFFFFFFFF. Builds the table itself when it has not been built.
uint32_t crc32_update(uint32_t crc, const uint8_t* data, uint16_t count);
