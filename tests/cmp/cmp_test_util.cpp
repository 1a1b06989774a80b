// Helpers for the .CMP tests.
#include "tests/cmp/cmp_test_util.h"

#include "cmp/crc32.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>

namespace cmptest {

static uint32_t next_random(uint32_t* s) {
  *s = *s * 1664525u + 1013904223u;
  return *s >> 8;
}

static int source_read(void* ctx, uint8_t* buf, uint16_t max, uint16_t* got) {
  auto* s = static_cast<memory_source*>(ctx);
  if (s->fail_after_reads >= 0 && s->reads == s->fail_after_reads)
    return 1;
  s->reads++;
  size_t left = s->data->size() - s->pos;
  size_t n = max;
  if (s->split)
    n = s->fixed_split ? s->split : 1 + next_random(&s->seed) % s->split;
  if (n > max)
    n = max;
  if (n > left)
    n = left;
  if (n)
    std::memcpy(buf, s->data->data() + s->pos, n);
  s->pos += n;
  *got = (uint16_t)n;
  return 0;
}

static int sink_write(void* ctx, const uint8_t* buf, uint16_t count) {
  auto* s = static_cast<memory_sink*>(ctx);
  if (s->fail_at_write >= 0 && s->writes == s->fail_at_write)
    return 1;
  s->writes++;
  if (count > s->max_count)
    s->max_count = count;
  s->data.insert(s->data.end(), buf, buf + count);
  return 0;
}

cmp_decoder& test_stream() {
  static cmp_decoder s;
  return s;
}

uint32_t crc_of(const std::vector<uint8_t>& data) {
  uint32_t crc = CRC32_INIT;
  for (size_t i = 0; i < data.size(); i += 0x4000)
    crc = crc32_update(crc, data.data() + i, static_cast<uint16_t>(std::min<size_t>(0x4000, data.size() - i)));
  return crc ^ 0xFFFFFFFFu;
}

namespace {
cmp_header header_of(const std::vector<uint8_t>& data, uint8_t method, uint16_t dos_date, uint16_t dos_time) {
  cmp_header h{CMP_VERSION, method, static_cast<uint32_t>(data.size()), dos_time, dos_date, WORD_SUMS_INIT};
  h.check = cmp_check_of(h, data.data(), static_cast<uint32_t>(data.size()));
  return h;
}
}  // namespace

word_sums check_of(const std::vector<uint8_t>& data, uint8_t method, uint16_t dos_date, uint16_t dos_time) {
  return header_of(data, method, dos_date, dos_time).check;
}

std::vector<uint8_t> header_for(const std::vector<uint8_t>& data, uint8_t method, uint16_t dos_date,
                                uint16_t dos_time) {
  const cmp_header h = header_of(data, method, dos_date, dos_time);
  std::vector<uint8_t> out(CMP_HEADER_SIZE);
  cmp_write_header(h, out.data());
  return out;
}

uint8_t method_of(const std::vector<uint8_t>& packed) {
  cmp_header h{};
  if (packed.size() < CMP_HEADER_SIZE || cmp_parse_header(packed.data(), &h) != CMP_OK)
    return 0xFF;
  return h.method;
}

cmp_source make_source(memory_source* s) { return cmp_source{s, source_read}; }
cmp_sink make_sink(memory_sink* s) { return cmp_sink{s, sink_write}; }

cmp_result decode(const std::vector<uint8_t>& packed, std::vector<uint8_t>* out, memory_source settings,
                  cmp_header* header) {
  settings.data = &packed;
  memory_sink sink;
  cmp_source src = make_source(&settings);
  cmp_sink snk = make_sink(&sink);
  cmp_result r = cmp_decode(test_stream(), src, snk, header);
  *out = sink.data;
  return r;
}

std::vector<uint8_t> random_bytes(size_t n, uint32_t seed) {
  std::vector<uint8_t> v(n);
  for (auto& b : v)
    b = (uint8_t)next_random(&seed);
  return v;
}

std::vector<uint8_t> tone_pcm(int bits, int channels, size_t frames, uint32_t seed) {
  std::vector<uint8_t> v;
  for (size_t i = 0; i < frames; i++)
    for (int c = 0; c < channels; c++) {
      double x = 0.6 * std::sin(i * (0.05 + 0.01 * c)) + 0.2 * std::sin(i * 0.31);
      x += ((int)(next_random(&seed) % 200) - 100) / 4000.0;
      if (bits == 8) {
        v.push_back((uint8_t)(128 + (int)(x * 120)));
      } else {
        int s = (int)(x * 30000);
        v.push_back((uint8_t)(s & 0xFF));
        v.push_back((uint8_t)((s >> 8) & 0xFF));
      }
    }
  return v;
}

std::vector<uint8_t> read_file(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

}  // namespace cmptest
