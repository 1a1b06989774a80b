// A RIFF WAVE file of PCM samples, for the inputs of the packer's shapes
// and the codec's tests.
#include "tools/shapes/wav.h"

namespace cmptest {

namespace {
void put32(std::vector<uint8_t>& v, uint32_t x) {
  for (int i = 0; i < 4; i++)
    v.push_back((uint8_t)(x >> (8 * i)));
}
void put16(std::vector<uint8_t>& v, uint16_t x) {
  v.push_back((uint8_t)x);
  v.push_back((uint8_t)(x >> 8));
}
void put_id(std::vector<uint8_t>& v, const char* id) { v.insert(v.end(), id, id + 4); }

}  // namespace

std::vector<uint8_t> make_wav(int channels, int bits, int rate, const std::vector<uint8_t>& pcm, bool extra_chunks) {
  std::vector<uint8_t> v;
  put_id(v, "RIFF");
  put32(v, 0);
  put_id(v, "WAVE");
  put_id(v, "fmt ");
  put32(v, 16);
  put16(v, 1);
  put16(v, (uint16_t)channels);
  put32(v, (uint32_t)rate);
  put32(v, (uint32_t)(rate * channels * bits / 8));
  put16(v, (uint16_t)(channels * bits / 8));
  put16(v, (uint16_t)bits);
  if (extra_chunks) {
    put_id(v, "LIST");
    put32(v, 5);
    v.insert(v.end(), {'I', 'N', 'F', 'O', 'x', 0});  // odd length, padded
  }
  put_id(v, "data");
  put32(v, (uint32_t)pcm.size());
  v.insert(v.end(), pcm.begin(), pcm.end());
  if (pcm.size() & 1)
    v.push_back(0);
  if (extra_chunks) {
    put_id(v, "cue ");
    put32(v, 4);
    put32(v, 0x12345678);
  }
  uint32_t riff = (uint32_t)(v.size() - 8);
  for (int i = 0; i < 4; i++)
    v[4 + i] = (uint8_t)(riff >> (8 * i));
  return v;
}

}  // namespace cmptest
