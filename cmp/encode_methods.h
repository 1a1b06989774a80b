// Host-only: the methods' encoders, each appending its data (everything
// after the header) to *out. Dispatched by cmp_encode_method.
#pragma once
#include <stdint.h>

#include <cstddef>
#include <vector>

// The general method's data for the input (everything after the header);
// returns its estimate of the instructions EXPLODE spends decoding it. Its
// choices make the least of bytes weighed against decoding instructions
// (cmp/encode_lz.cpp says at what rate). Test entries: cmp/encode_lz.h.
uint64_t cmp_encode_lz(const uint8_t* data, size_t size, std::vector<uint8_t>* out);
// false if the audio method cannot take the input (not a WAV it knows);
// otherwise as cmp_encode_lz, *cost getting the estimate.
bool cmp_encode_audio(const uint8_t* data, size_t size, uint64_t budget, std::vector<uint8_t>* out, uint64_t* cost);
