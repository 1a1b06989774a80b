// Host-only encoder of the PCM method (cmp/model_pcm.h): finds the samples
// of a RIFF WAVE file and chooses the predictors block by block.
#pragma once
#include <stdint.h>
#include <cstddef>
#include <vector>

// Where the PCM samples of a RIFF WAVE file lie, if the PCM method can take
// it: plain PCM (format tag 1), one or two channels, 8-bit unsigned or
// 16-bit signed. Chunks before the samples are the prefix; a partial frame,
// a pad byte and chunks after the data are the suffix.
struct pcm_layout {
  uint32_t prefix;   // bytes before the first sample
  uint32_t frames;   // whole frames in the data chunk that the file holds
  uint8_t bits;      // 8 or 16
  uint8_t channels;  // 1 or 2
};
bool pcm_find_layout(const uint8_t* data, size_t size, pcm_layout* out);

// Appends the method's parameter block and range-coded stream to *out: the
// one of least modelled time on the 386 (cmp/encode.h) found. Returns the
// estimate of the instructions EXPLODE spends decoding it.
uint64_t pcm_encode(const uint8_t* data, size_t size, const pcm_layout& layout, std::vector<uint8_t>* out);
