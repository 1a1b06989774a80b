// CRC-32 (IEEE 802.3, reflected, as zip and PNG use it), a byte at a time
// from a 1 KB table.
#pragma once
#include <stdint.h>

const uint32_t CRC32_INIT = 0xFFFFFFFFu;
extern const uint32_t CRC32_TABLE[256];

inline uint32_t crc32_byte(uint32_t crc, uint8_t b) { return CRC32_TABLE[(crc ^ b) & 0xFF] ^ (crc >> 8); }
// Start with CRC32_INIT; the finished CRC is the running value XOR 0xFFFFFFFF.
uint32_t crc32_update(uint32_t crc, const uint8_t* data, uint16_t count);
