// CRC-32 (IEEE, reflected), a byte at a time from a 1 KB table (cmp/crc32.h).
#include "cmp/crc32.h"

uint32_t crc32_table[256];

// The table is linear in the byte: table[a ^ b] = table[a] ^ table[b]. So
// the entries of the eight single bits, each one shift of the one above,
// give every other entry by one XOR (255 XORs in all, no bit loop).
void crc32_init() {
  uint32_t bit_entry = CRC32_POLYNOMIAL;  // the entry of 80h
  for (uint16_t bit = 0x80; bit != 0; bit >>= 1) {
    for (uint16_t high = 0; high < 256; high = static_cast<uint16_t>(high + 2 * bit))
      crc32_table[bit + high] = bit_entry ^ crc32_table[high];
    bit_entry = (bit_entry >> 1) ^ ((bit_entry & 1) != 0 ? CRC32_POLYNOMIAL : 0);
  }
}

uint32_t crc32_update(uint32_t crc, const uint8_t* data, uint16_t count) {
  if (crc32_table[0x80] != CRC32_POLYNOMIAL)
    crc32_init();
  for (; count != 0; count--)
    crc = crc32_byte(crc, *data++);
  return crc;
}
