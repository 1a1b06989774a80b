// What the .CMP check promises, shown over every change of its kinds: each
// 16-bit value at each byte offset (every change of one byte, of one word
// and of two bytes across a word's edge) and each burst of up to 16 bits.
// First on the sums themselves over small blocks, then on whole .CMP files
// of every method through the decoder, header included: a changed word
// anywhere in a file must never expand to other bytes than the original. Not run under the
// sanitizers: it decodes millions of files, and cmp_corrupt_test's damage
// runs there.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "cmp/decode.h"
#include "cmp/encode.h"
#include "cmp/word_sums.h"
#include "tests/cmp/cmp_test_util.h"

namespace {

word_sums sums_of(const std::vector<uint8_t>& data) {
  word_sums s = WORD_SUMS_INIT;
  word_sums_add(&s, data.data(), uint32_t(data.size()));
  return s;
}

// Zeros and FFh bytes, where a modulus of 65535 takes 0000h and FFFFh for
// one word, and noise; an odd length puts the last byte in a word of its own.
std::vector<std::vector<uint8_t>> blocks() {
  return {std::vector<uint8_t>(40, 0), std::vector<uint8_t>(41, 0xFF), cmptest::random_bytes(39, 11)};
}

// Calls f(at, value) for every 16-bit value at every byte offset of block
// but the one already there.
template <typename F>
void every_word_change(const std::vector<uint8_t>& block, F f) {
  for (size_t at = 0; at + 1 < block.size(); at++)
    for (uint32_t value = 0; value <= 0xFFFF; value++)
      if (uint8_t(value) != block[at] || uint8_t(value >> 8) != block[at + 1])
        f(at, value);
}

// Calls f(start, length, mask) for every burst of 2 to 16 bits (its first
// and last bit flipped, any between) at every bit offset of size bytes,
// those that reach into a third byte included.
template <typename F>
void every_burst(size_t size, F f) {
  const size_t bits = size * 8;
  for (unsigned length = 2; length <= 16; length++)
    for (size_t start = 0; start + length <= bits; start++)
      for (uint32_t inner = 0; inner < 1u << (length - 2); inner++)
        f(start, length, 1u | inner << 1 | 1u << (length - 1));
}

void flip_burst(std::vector<uint8_t>& v, size_t start, unsigned length, uint32_t mask) {
  for (unsigned b = 0; b < length; b++)
    if (mask >> b & 1)
      v[(start + b) / 8] ^= uint8_t(1u << ((start + b) % 8));
}

TEST(cmp_check, sums_catch_every_word_value_at_every_offset) {
  for (const auto& block : blocks()) {
    SCOPED_TRACE(block.size());
    const word_sums good = sums_of(block);
    std::vector<uint8_t> bad = block;
    every_word_change(block, [&](size_t at, uint32_t value) {
      bad[at] = uint8_t(value);
      bad[at + 1] = uint8_t(value >> 8);
      if (sums_of(bad) == good)
        ADD_FAILURE() << "offset " << at << " value " << std::hex << value << " passes";
      bad[at] = block[at];
      bad[at + 1] = block[at + 1];
    });
  }
}

TEST(cmp_check, sums_catch_every_burst_up_to_16_bits) {
  for (const auto& block : blocks()) {
    SCOPED_TRACE(block.size());
    const word_sums good = sums_of(block);
    std::vector<uint8_t> bad = block;
    every_burst(block.size(), [&](size_t start, unsigned length, uint32_t mask) {
      flip_burst(bad, start, length, mask);
      if (sums_of(bad) == good)
        ADD_FAILURE() << "burst of " << length << " at bit " << start << " mask " << std::hex << mask << " passes";
      flip_burst(bad, start, length, mask);
    });
  }
}

// A source over one buffer and a sink that compares with the original
// bytes as they come: the decoder runs millions of times here.
struct buffer_source {
  const uint8_t* data;
  uint16_t size, at;
};

int read_buffer(void* ctx, uint8_t* buf, uint16_t max, uint16_t* got) {
  buffer_source* s = static_cast<buffer_source*>(ctx);
  uint16_t n = uint16_t(s->size - s->at);
  if (n > max)
    n = max;
  std::memcpy(buf, s->data + s->at, n);
  s->at = uint16_t(s->at + n);
  *got = n;
  return 0;
}

struct comparing_sink {
  const std::vector<uint8_t>& original;
  size_t at;
  bool differs;
};

int compare(void* ctx, const uint8_t* buf, uint16_t count) {
  comparing_sink* k = static_cast<comparing_sink*>(ctx);
  if (k->at + count > k->original.size() || std::memcmp(buf, k->original.data() + k->at, count) != 0)
    k->differs = true;
  k->at += count;
  return 0;
}

enum outcome { REFUSED, SAME_BYTES, WRONG_BYTES };

// What the decoder makes of file: refused, or expanded, to the original
// bytes (a change that only picks another coding of them, such as a code
// length for a symbol that never comes) or to others, which would be
// damage passed off as a good file.
outcome decode_buffer(const std::vector<uint8_t>& file, const std::vector<uint8_t>& original) {
  buffer_source src = {file.data(), uint16_t(file.size()), 0};
  comparing_sink sink = {original, 0, false};
  const cmp_source in = {&src, read_buffer};
  const cmp_sink out = {&sink, compare};
  if (cmp_decode(cmptest::test_stream(), in, out, nullptr) != CMP_OK)
    return REFUSED;
  return sink.differs || sink.at != original.size() ? WRONG_BYTES : SAME_BYTES;
}

std::vector<uint8_t> small_input(uint8_t method) {
  if (method == CMP_METHOD_AUDIO)
    return cmptest::make_wav(1, 16, 11025, cmptest::tone_pcm(16, 1, 12, 5), true);
  const char text[] = "the bells, the bells; hey you, be back, the bells";
  return std::vector<uint8_t>(text, text + sizeof text - 1);
}

// A small file of each method: the header and a few dozen bytes of data.
std::vector<uint8_t> small_file(uint8_t method) {
  const std::vector<uint8_t> input = small_input(method);
  std::vector<uint8_t> file;
  EXPECT_TRUE(cmp_encode_method(input.data(), input.size(), method, 0x1C2A, 0x6B47, &file));
  return file;
}

// Of every changed word, none expands to other bytes than the original; the
// stored method's data are the original bytes, so none of its changes
// expands at all.
TEST(cmp_check, no_word_change_of_any_method_expands_wrong) {
  for (uint8_t method = 0; method < CMP_METHOD_COUNT; method++) {
    const std::vector<uint8_t> original = small_input(method);
    const std::vector<uint8_t> good = small_file(method);
    SCOPED_TRACE(std::string(cmp_method_name(method)) + ", " + std::to_string(good.size()) + " bytes");
    ASSERT_EQ(decode_buffer(good, original), SAME_BYTES);
    ASSERT_LT(good.size(), 200u) << "a block this large takes too long to go through";
    std::vector<uint8_t> bad = good;
    long wrong = 0, same = 0;
    every_word_change(good, [&](size_t at, uint32_t value) {
      bad[at] = uint8_t(value);
      bad[at + 1] = uint8_t(value >> 8);
      const outcome o = decode_buffer(bad, original);
      same += o == SAME_BYTES;
      if (o == WRONG_BYTES && wrong++ < 5)
        ADD_FAILURE() << "offset " << at << " value " << std::hex << value << " expands to other bytes";
      bad[at] = good[at];
      bad[at + 1] = good[at + 1];
    });
    EXPECT_EQ(wrong, 0);
    if (method == CMP_METHOD_STORED)
      EXPECT_EQ(same, 0);
  }
}

// The bursts that reach into a third byte, through the decoder, where the
// header's last checked field meets the check itself and the data begins.
TEST(cmp_check, no_burst_across_the_header_expands) {
  for (uint8_t method = 0; method < CMP_METHOD_COUNT; method++) {
    const std::vector<uint8_t> original = small_input(method);
    const std::vector<uint8_t> good = small_file(method);
    SCOPED_TRACE(cmp_method_name(method));
    const std::vector<uint8_t> seam(good.begin() + 6, good.begin() + 14);
    std::vector<uint8_t> bad = good;
    long passed = 0;
    every_burst(seam.size(), [&](size_t start, unsigned length, uint32_t mask) {
      flip_burst(bad, start + 6 * 8, length, mask);
      if (decode_buffer(bad, original) != REFUSED && passed++ < 5)
        ADD_FAILURE() << "burst of " << length << " at bit " << start + 6 * 8 << " expands";
      flip_burst(bad, start + 6 * 8, length, mask);
    });
    EXPECT_EQ(passed, 0);
  }
}

}  // namespace
