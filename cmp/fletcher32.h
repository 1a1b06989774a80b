// Fletcher-32, the check of a .CMP file's original bytes: two sums modulo
// 65535 over the bytes taken as little-endian 16-bit words (an odd last
// byte as a word of its own, high byte zero), the first of the words, the
// second of the first after each word. It catches every single-bit error
// and every burst of up to 16 bits, as a CRC-32 would, for under half its
// instructions on a 386 (two additions a word, no table: a CRC-32 takes a
// table lookup and a shift a byte), and its state needs no table built.
#pragma once
#include <stdint.h>

struct fletcher32 {
  uint32_t sum1, sum2;  // below 65535 between calls
};

constexpr fletcher32 FLETCHER32_INIT = {0, 0};

// Takes count more bytes. Every call but a stream's last must take an even
// count: an odd byte is taken as a whole word.
void fletcher32_update(fletcher32* f, const uint8_t* data, uint16_t count);
// The finished check: sum2 in the high half, sum1 in the low.
inline uint32_t fletcher32_value(const fletcher32& f) { return f.sum2 << 16 | f.sum1; }
// The finished check of size bytes in one go (for the encoder and the
// tests; the decoder takes its check a chunk at a time).
uint32_t fletcher32_of(const uint8_t* data, uint32_t size);
