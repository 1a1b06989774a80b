// Host-only .CMP encoder (not part of the DOS unpacker): used by cmppack and
// the tests.
#pragma once
#include <stdint.h>
#include <cstddef>
#include <vector>
#include "cmp/cmp_format.h"

// Where the PCM samples of a RIFF WAVE file lie, if the audio method can
// take it: mono, 8-bit unsigned or 16-bit signed PCM.
struct wav_layout {
  uint32_t prefix;   // bytes before the first sample
  uint32_t samples;  // whole samples in the data chunk that the file holds
  uint8_t format;    // CMP_PCM_U8 or CMP_PCM_S16
};
bool cmp_find_wav_layout(const uint8_t* data, size_t size, wav_layout* out);

// Encodes with the given method; false if the method cannot take the input
// (audio for a non-WAV, or a file of 4 GB or more).
bool cmp_encode_method(const uint8_t* data, size_t size, uint8_t method, uint16_t dos_date,
                       uint16_t dos_time, std::vector<uint8_t>* out);
// Tries every method and keeps the smallest result.
bool cmp_encode_best(const uint8_t* data, size_t size, uint16_t dos_date, uint16_t dos_time,
                     std::vector<uint8_t>* out);
