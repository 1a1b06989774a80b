// CRC-32 (IEEE, reflected), a byte at a time from a 1 KB table: the
// decoder runs it over every byte it writes, so it is on the per-byte path.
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

// Four bytes are taken into the running value by one XOR (the first byte,
// little-endian, lands in the low eight bits, where crc32_byte puts it),
// then shifted out a byte at a time: half the instructions of a byte loop.
// Byte by byte from the source, so that no address needs aligning; g++
// makes it the one 32-bit load a 386 takes from any address.
static inline uint32_t load32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
         static_cast<uint32_t>(p[3]) << 24;
}

uint32_t crc32_update(uint32_t crc, const uint8_t* data, uint16_t count) {
  if (crc32_table[0x80] != CRC32_POLYNOMIAL)
    crc32_init();
  // Eight bytes a pass, counted down to 0 and tested at the bottom: the
  // loop's own instructions are three for eight bytes.
  uint16_t passes = static_cast<uint16_t>(count >> 3);
  if (passes != 0)
    do {
      crc ^= load32(data);
      crc = crc32_table[crc & 0xFF] ^ (crc >> 8);
      crc = crc32_table[crc & 0xFF] ^ (crc >> 8);
      crc = crc32_table[crc & 0xFF] ^ (crc >> 8);
      crc = crc32_table[crc & 0xFF] ^ (crc >> 8);
      crc ^= load32(data + 4);
      crc = crc32_table[crc & 0xFF] ^ (crc >> 8);
      crc = crc32_table[crc & 0xFF] ^ (crc >> 8);
      crc = crc32_table[crc & 0xFF] ^ (crc >> 8);
      crc = crc32_table[crc & 0xFF] ^ (crc >> 8);
      data += 8;
    } while (--passes != 0);
  for (count &= 7; count != 0; count--)
    crc = crc32_byte(crc, *data++);
  return crc;
}
