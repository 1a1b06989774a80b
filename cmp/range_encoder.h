// Host-only: the carry-propagating range encoder matching the decoder's
// bit(), direct bits and bits() (cmp/decode_stream.h): 64-bit low, one
// cached byte and a count of 0xFF bytes waiting for a carry. Its first byte is always 0.
#pragma once
#include <assert.h>
#include <stdint.h>

#include <vector>

#include "cmp/probability.h"

struct range_encoder {
  std::vector<uint8_t>* out;
  uint64_t low = 0;
  uint32_t range = 0xFFFFFFFFu;
  uint8_t cache = 0;
  uint64_t pending = 1;

  void shift_low() {
    if ((uint32_t)low < 0xFF000000u || (low >> 32) != 0) {
      uint8_t carry = (uint8_t)(low >> 32);
      uint8_t b = cache;
      do {
        out->push_back((uint8_t)(b + carry));
        b = 0xFF;
      } while (--pending != 0);
      cache = (uint8_t)(low >> 24);
    }
    pending++;
    low = (low & 0x00FFFFFFu) << 8;
  }
  int bit(int p1, int b) {
    uint32_t bound = (range >> PROB_BITS) * (uint32_t)p1;
    if (b) {
      range = bound;
    } else {
      low += bound;
      range -= bound;
    }
    while (range < (1u << 24)) {
      range <<= 8;
      shift_low();
    }
    return b;
  }
  // A bit at one half, the way the decoder's direct bits halve the range.
  void direct(int b) {
    range >>= 1;
    if (!b)
      low += range;
    while (range < (1u << 24)) {
      range <<= 8;
      shift_low();
    }
  }
  // n (0..20) equiprobable bits of v at once.
  uint32_t bits(int n, uint32_t v) {
    assert((v >> n) == 0);
    range >>= n;
    low += (uint64_t)v * range;
    while (range < (1u << 24)) {
      range <<= 8;
      shift_low();
    }
    return v;
  }
  // After it the decoder's code register is exactly 0 once it has read the
  // last byte.
  void finish() {
    for (int i = 0; i < 5; i++)
      shift_low();
  }
};
