// Helpers for the .CMP tests: in-memory sources and sinks with fault knobs,
// test inputs (WAV builders, random data) and a one-call decode.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "cmp/decode.h"
#include "tools/shapes/wav.h"

namespace cmptest {

struct memory_source {
  const std::vector<uint8_t>* data;
  size_t pos = 0;
  // 0: as much as asked; otherwise chunks of 1..split bytes (random) or,
  // with fixed_split, exactly split bytes each time.
  unsigned split = 0;
  bool fixed_split = false;
  uint32_t seed = 1;
  long fail_after_reads = -1;  // read number that fails, -1: none
  long reads = 0;
};

struct memory_sink {
  std::vector<uint8_t> data;
  long fail_at_write = -1;  // write number that fails, -1: none
  long writes = 0;
  size_t max_count = 0;  // largest single write seen
};

// The one decoder state the tests decode with, as EXPLODE has one.
cmp_decoder& test_stream();
// The CRC-32 of data (final XOR done): the known-answer files' record of
// their expansion.
uint32_t crc_of(const std::vector<uint8_t>& data);
// The header's check of data with the given method, date and time, as the
// encoder takes it.
word_sums check_of(const std::vector<uint8_t>& data, uint8_t method, uint16_t dos_date = 0, uint16_t dos_time = 0);
// The header of a .CMP of data with the given method, date and time.
std::vector<uint8_t> header_for(const std::vector<uint8_t>& data, uint8_t method, uint16_t dos_date = 0,
                                uint16_t dos_time = 0);
// The method of a .CMP's header, 0xFF when it has no valid header.
uint8_t method_of(const std::vector<uint8_t>& packed);

cmp_source make_source(memory_source* s);
cmp_sink make_sink(memory_sink* s);

// Decodes packed into *out with the given source settings.
cmp_result decode(const std::vector<uint8_t>& packed, std::vector<uint8_t>* out, memory_source settings = {},
                  cmp_header* header = nullptr);

std::vector<uint8_t> random_bytes(size_t n, uint32_t seed);
// A tone with some noise, as PCM bytes.
std::vector<uint8_t> tone_pcm(int bits, int channels, size_t frames, uint32_t seed);
std::vector<uint8_t> read_file(const std::string& path);

}  // namespace cmptest
