// libFuzzer target: the .CMP decoder over arbitrary bytes. Whatever the
// bytes, it must end with a result, never write more than the header's
// length, and say CMP_OK only for output of that length and check.
#include <stddef.h>
#include <stdint.h>
#include <stdlib.h>

#include <vector>

#include "cmp/decode.h"

namespace {

// Stops a hostile header from making the sink take gigabytes (the decoder
// must then report the write failure). Two turns of the 64 KB window reach
// every path (a match from beyond the start of the window, the ring
// wrapping); more only slows the search.
constexpr size_t OUTPUT_CAP = 130u << 10;

struct input {
  const uint8_t* data;
  size_t size;
  size_t position;
  uint16_t split;  // largest read, varied so the refill path is taken at odd places
};

struct output {
  std::vector<uint8_t> bytes;
  const cmp_header* header;
  bool header_seen_before_write;
  bool capped;
};

int read_input(void* ctx, uint8_t* buffer, uint16_t max, uint16_t* got) {
  input* in = static_cast<input*>(ctx);
  size_t n = in->size - in->position;
  if (n > max)
    n = max;
  if (n > in->split)
    n = in->split;
  for (size_t i = 0; i < n; ++i)
    buffer[i] = in->data[in->position + i];
  in->position += n;
  *got = uint16_t(n);
  return 0;
}

int write_output(void* ctx, const uint8_t* buffer, uint16_t count) {
  output* out = static_cast<output*>(ctx);
  if (out->header->version == 0)
    out->header_seen_before_write = false;
  if (out->bytes.size() + count > OUTPUT_CAP) {
    out->capped = true;
    return 1;
  }
  out->bytes.insert(out->bytes.end(), buffer, buffer + count);
  // The decoder hands out bytes as it goes: never more than the header said.
  if (out->header->version != 0 && out->bytes.size() > out->header->length)
    abort();
  return 0;
}

// One stream for every run, as EXPLODE has one: each decode must set up
// all it reads.
cmp_decoder decoder;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // The last byte picks the read size, so one file is tried with many splits.
  const uint16_t split = size != 0 ? uint16_t(data[size - 1] % 64 == 0 ? 512 : data[size - 1] % 64) : 512;
  input in = {data, size, 0, split};
  cmp_header header = {};
  output out = {{}, &header, true, false};
  const cmp_source source = {&in, read_input};
  const cmp_sink sink = {&out, write_output};
  const cmp_result result = cmp_decode(decoder, source, sink, &header);

  if (result < CMP_OK || result > CMP_WRITE_FAILED)
    abort();
  if (!out.header_seen_before_write)
    abort();  // output before the header was known
  if (result == CMP_READ_FAILED)
    abort();  // the source never fails here
  if (result == CMP_WRITE_FAILED && !out.capped)
    abort();
  if (result == CMP_OK) {
    if (out.bytes.size() != header.length || in.position != size)
      abort();
    if (cmp_check_of(header, out.bytes.data(), uint32_t(out.bytes.size())) != header.check)
      abort();
  }
  return 0;
}
