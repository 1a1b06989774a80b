// A RIFF WAVE file of PCM samples: channels, bits per sample, rate, the
// samples' bytes as given; extra chunks before and after the data chunk
// when asked.
#pragma once
#include <cstdint>
#include <vector>

namespace cmptest {

std::vector<uint8_t> make_wav(int channels, int bits, int rate, const std::vector<uint8_t>& pcm,
                              bool extra_chunks = false);

}  // namespace cmptest
