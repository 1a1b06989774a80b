// The check of a .CMP file: Fletcher's two sums over 16-bit words, each
// kept to 32 bits (modulo 2^32). The bytes are taken as little-endian
// words, an odd last byte as a word of its own with a zero high byte;
// sum1 is the sum of the words, sum2 the sum of sum1 after each word.
// With no modulus below 2^32 a word's change of d (|d| < 2^16) always
// moves sum1, and two changed words cancel in both sums only when they
// lie 2^17 words or more apart, so every change confined to two words
// closer than that is caught: each byte, each pair of bytes at any offset,
// each burst of up to 17 bits (docs/cmp-format.md). Fletcher-32, whose
// modulus 65535 makes 0000h and FFFFh the same word, let such a change
// pass. The cost is the same two additions a word, and no fold at all.
#pragma once
#include <stdint.h>

struct word_sums {
  uint32_t sum1, sum2;
};

constexpr word_sums WORD_SUMS_INIT = {0, 0};

// Takes count more bytes. Every call but a stream's last must take an even
// count: an odd byte is taken as a whole word.
void word_sums_update(word_sums* s, const uint8_t* data, uint16_t count);

// The sums of size bytes in one go (for the encoder and the tests; the
// decoder takes them a chunk at a time).
void word_sums_add(word_sums* s, const uint8_t* data, uint32_t size);

inline bool operator==(const word_sums& a, const word_sums& b) { return a.sum1 == b.sum1 && a.sum2 == b.sum2; }
inline bool operator!=(const word_sums& a, const word_sums& b) { return !(a == b); }
