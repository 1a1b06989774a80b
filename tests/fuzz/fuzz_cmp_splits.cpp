// libFuzzer target: valid .CMP files, one per method, delivered in read
// sizes chosen by the fuzz input, with an optional failed read. However the
// reads are cut, the decoder must give back the original bytes; a failed
// read must come back as CMP_READ_FAILED, never as a success or as damage.
#include <stddef.h>
#include <stdint.h>
#include <stdlib.h>

#include <vector>

#include "cmp/decode.h"
#include "cmp/encode.h"

namespace {

constexpr uint16_t DATE = (1994 - 1980) << 9 | 5 << 5 | 17;
constexpr uint16_t TIME = 9 << 11 | 41 << 5 | 7;

struct sample {
  std::vector<uint8_t> original;
  std::vector<uint8_t> packed;
};
std::vector<sample> samples;

void put16(std::vector<uint8_t>& v, uint16_t x) {
  v.push_back(uint8_t(x));
  v.push_back(uint8_t(x >> 8));
}
void put32(std::vector<uint8_t>& v, uint32_t x) {
  put16(v, uint16_t(x));
  put16(v, uint16_t(x >> 16));
}

// A mono PCM RIFF file, so that the audio method is the one tried.
// count samples over `channels` channels, interleaved.
std::vector<uint8_t> wave(uint16_t bits, uint32_t count, uint16_t channels = 1) {
  std::vector<uint8_t> v = {'R', 'I', 'F', 'F'};
  const uint32_t data_bytes = count * (bits / 8);
  put32(v, 36 + data_bytes);
  v.insert(v.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
  put32(v, 16);
  put16(v, 1);
  put16(v, channels);
  put32(v, 11025);
  put32(v, 11025 * channels * (bits / 8));
  put16(v, uint16_t(channels * (bits / 8)));
  put16(v, bits);
  v.insert(v.end(), {'d', 'a', 't', 'a'});
  put32(v, data_bytes);
  uint32_t x = 12345;
  for (uint32_t i = 0; i < count; ++i) {
    x = x * 1103515245u + 12345u;
    const int s = int((i * 37) % 200) - 100 + int((x >> 16) % 9);
    if (bits == 8)
      v.push_back(uint8_t(s + 128));
    else
      put16(v, uint16_t(int16_t(s * 150)));
  }
  v.push_back('!');  // a byte behind the samples
  return v;
}

void add(const std::vector<uint8_t>& original, uint8_t method) {
  sample s;
  s.original = original;
  if (!cmp_encode_method(original.data(), original.size(), method, DATE, TIME, &s.packed))
    abort();
  samples.push_back(s);
}

struct input {
  const std::vector<uint8_t>* file;
  size_t position;
  const uint8_t* splits;
  size_t split_count;
  size_t reads;
  size_t fail_at;  // read number that fails; 0: none
  bool failed;
};

int read_input(void* ctx, uint8_t* buffer, uint16_t max, uint16_t* got) {
  input* in = static_cast<input*>(ctx);
  ++in->reads;
  *got = 0;
  if (in->reads == in->fail_at) {
    in->failed = true;
    return 1;
  }
  size_t n = in->file->size() - in->position;
  if (in->split_count != 0) {
    const size_t want = size_t(in->splits[(in->reads - 1) % in->split_count]) + 1;
    if (n > want)
      n = want;
  }
  if (n > max)
    n = max;
  for (size_t i = 0; i < n; ++i)
    buffer[i] = (*in->file)[in->position + i];
  in->position += n;
  *got = uint16_t(n);
  return 0;
}

int write_output(void* ctx, const uint8_t* buffer, uint16_t count) {
  static_cast<std::vector<uint8_t>*>(ctx)->insert(static_cast<std::vector<uint8_t>*>(ctx)->end(), buffer,
                                                  buffer + count);
  return 0;
}

// One stream for every run, as EXPLODE has one: each decode must set up
// all it reads.
cmp_decoder decoder;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  std::vector<uint8_t> text;
  for (int i = 0; i < 3000; ++i)
    text.push_back(uint8_t("the bells ring, hey you, be back "[i % 33] ^ (i % 97 == 0 ? 0x20 : 0)));
  add(text, CMP_METHOD_STORED);
  add(text, CMP_METHOD_GENERAL);
  add(wave(8, 1500), CMP_METHOD_AUDIO);
  add(wave(16, 1200), CMP_METHOD_AUDIO);
  add(wave(8, 1500, 2), CMP_METHOD_AUDIO);
  add(wave(16, 1201, 2), CMP_METHOD_AUDIO);  // half a frame after the last
  add({}, CMP_METHOD_GENERAL);
  return 0;
}

// Input: byte 0 picks the file, byte 1 the failed read (0: none), the rest
// are read sizes less one, used in turn.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2)
    return 0;
  const sample& s = samples[data[0] % samples.size()];
  input in = {&s.packed, 0, data + 2, size - 2, 0, data[1], false};
  std::vector<uint8_t> out;
  cmp_header header = {};
  const cmp_source source = {&in, read_input};
  const cmp_sink sink = {&out, write_output};
  const cmp_result result = cmp_decode(decoder, source, sink, &header);
  if (in.failed) {
    if (result != CMP_READ_FAILED)
      abort();
    return 0;
  }
  if (result != CMP_OK || out != s.original || header.dos_date != DATE || header.dos_time != TIME)
    abort();
  return 0;
}
