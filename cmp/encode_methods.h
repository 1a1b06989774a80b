// Host-only: the methods' encoders, each appending its data (everything
// after the 20-byte header) to *out. Dispatched by cmp_encode_method.
#pragma once
#include <stdint.h>

#include <cstddef>
#include <vector>

void cmp_encode_general(const uint8_t* data, size_t size, std::vector<uint8_t>* out);
// false if the audio method cannot take the input (not a WAV it knows).
bool cmp_encode_audio(const uint8_t* data, size_t size, std::vector<uint8_t>* out);
