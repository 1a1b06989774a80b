// CRC-32 (IEEE 802.3, reflected, as zip and PNG use it), computed a nibble at
// a time from a 64-byte table so that the DOS unpacker keeps its data small.
#pragma once
#include <stdint.h>

const uint32_t CRC32_INIT = 0xFFFFFFFFu;
// Start with CRC32_INIT; the finished CRC is the running value XOR 0xFFFFFFFF.
uint32_t crc32_update(uint32_t crc, const uint8_t* data, uint16_t count);
