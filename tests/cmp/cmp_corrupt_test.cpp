// The decoder against bad input and failing I/O: header errors, every
// truncation, flipped bytes, trailing bytes, failing reads and writes. Run
// under AddressSanitizer/UBSan as cmp_tests_asan, which is where reading or
// writing outside a buffer shows.
#include <gtest/gtest.h>

#include "cmp/encode.h"
#include "cmp/model_audio.h"
#include "tests/cmp/cmp_test_util.h"
#include "tests/cmp/old_format.h"

using namespace cmptest;

namespace {

std::vector<uint8_t> sample_input(uint8_t method, size_t frames) {
  if (method == CMP_METHOD_AUDIO)
    return make_wav(1, 16, 22050, tone_pcm(16, 1, frames, 8), true);
  std::vector<uint8_t> v;
  for (size_t i = 0; v.size() < frames * 2; i++) {
    const char* line = (i % 3) ? "Choose a sound for the event. " : "Press F1 for help.\r\n";
    v.insert(v.end(), line, line + strlen(line));
  }
  return v;
}

std::vector<uint8_t> pack(const std::vector<uint8_t>& in, uint8_t method) {
  std::vector<uint8_t> out;
  EXPECT_TRUE(cmp_encode_method(in.data(), in.size(), method, 0x1234, 0x5678, &out));
  return out;
}

// The byte that holds the version (high 4 bits) and the method.
std::vector<uint8_t> with_version_method(std::vector<uint8_t> v, int version, int method) {
  v[2] = uint8_t(version << 4 | method);
  return v;
}

// The file with the bits of mask flipped in its byte at offset.
std::vector<uint8_t> flipped(std::vector<uint8_t> v, size_t offset, uint8_t mask) {
  v[offset] ^= mask;
  return v;
}

TEST(cmp_corrupt, header_errors) {
  auto good = pack(sample_input(CMP_METHOD_GENERAL, 200), CMP_METHOD_GENERAL);
  struct row {
    const char* name;
    std::function<std::vector<uint8_t>()> make;
    cmp_result want;
  };
  const row rows[] = {
      {"empty", [] { return std::vector<uint8_t>(); }, CMP_NOT_CMP},
      {"exe_file",
       [] {
         return std::vector<uint8_t>{'M', 'Z', 0x90, 0, 3, 0, 0, 0, 4, 0, 0, 0, 0xFF, 0xFF, 0, 0, 0xB8, 0, 0, 0, 0, 0};
       },
       CMP_NOT_CMP},
      {"short_not_cmp",
       [] {
         return std::vector<uint8_t>{'C', 'X'};
       },
       CMP_NOT_CMP},
      {"signature_only",
       [] {
         return std::vector<uint8_t>{'C', 'M'};
       },
       CMP_TRUNCATED},
      {"partial_signature", [] { return std::vector<uint8_t>{'C'}; }, CMP_TRUNCATED},
      {"bad_signature",
       [&] {
         auto v = good;
         v[1] = 'm';
         return v;
       },
       CMP_NOT_CMP},
      // The files of versions 1 and 2 as they were: "CMP" ^Z, version,
      // method, 2 reserved bytes, then 32-bit length and CRC, time, date.
      {"version_2_file", [&] { return old_format(2, CMP_METHOD_GENERAL, good); }, CMP_BAD_VERSION},
      {"version_2_stored_file", [&] { return old_format(2, CMP_METHOD_STORED, good); }, CMP_BAD_VERSION},
      {"version_1_file", [&] { return old_format(1, CMP_METHOD_GENERAL, good); }, CMP_BAD_VERSION},
      {"version_2", [&] { return with_version_method(good, 2, CMP_METHOD_GENERAL); }, CMP_BAD_VERSION},
      // Versions 3 and 4: a 14-byte header with a CRC-32 or a Fletcher-32.
      {"version_3", [&] { return with_version_method(good, 3, CMP_METHOD_GENERAL); }, CMP_BAD_VERSION},
      {"version_4", [&] { return with_version_method(good, 4, CMP_METHOD_GENERAL); }, CMP_BAD_VERSION},
      {"version_5", [&] { return with_version_method(good, 5, CMP_METHOD_GENERAL); }, CMP_BAD_VERSION},
      {"version_0", [&] { return with_version_method(good, 0, CMP_METHOD_GENERAL); }, CMP_BAD_VERSION},
      {"version_15", [&] { return with_version_method(good, 15, CMP_METHOD_GENERAL); }, CMP_BAD_VERSION},
      {"method_one_past_the_table", [&] { return with_version_method(good, CMP_VERSION, CMP_METHOD_COUNT); },
       CMP_BAD_METHOD},
      {"method_15", [&] { return with_version_method(good, CMP_VERSION, 15); }, CMP_BAD_METHOD},
      {"sum1_wrong", [&] { return flipped(good, 10, 1); }, CMP_BAD_CHECK},
      {"sum2_wrong", [&] { return flipped(good, 17, 0x80); }, CMP_BAD_CHECK},
      // The date and time are checked too: a file stamped wrong is damaged.
      {"time_changed", [&] { return flipped(good, 6, 1); }, CMP_BAD_CHECK},
      {"date_changed", [&] { return flipped(good, 9, 0x80); }, CMP_BAD_CHECK},
      {"trailing_byte",
       [&] {
         auto v = good;
         v.push_back(0);
         return v;
       },
       CMP_BAD_LENGTH},
      {"stored_longer_than_header",
       [] {
         auto v = pack({1, 2, 3}, CMP_METHOD_STORED);
         v.push_back(4);
         return v;
       },
       CMP_BAD_LENGTH},
      {"stored_shorter_than_header",
       [] {
         auto v = pack({1, 2, 3}, CMP_METHOD_STORED);
         v.pop_back();
         return v;
       },
       CMP_TRUNCATED},
      {"stored_length_field_smaller",
       [] {
         auto v = pack({1, 2, 3}, CMP_METHOD_STORED);
         v[3] = 2;
         return v;
       },
       CMP_BAD_CHECK},
      {"stored_length_field_larger",
       [] {
         auto v = pack({1, 2, 3}, CMP_METHOD_STORED);
         v[3] = 4;
         return v;
       },
       CMP_TRUNCATED},
      {"stored_length_high_byte",
       [] {
         auto v = pack({1, 2, 3}, CMP_METHOD_STORED);
         v[5] = 1;
         return v;
       },
       CMP_TRUNCATED},
      {"audio_prefix_past_end",
       [] {
         auto v = pack(sample_input(CMP_METHOD_AUDIO, 100), CMP_METHOD_AUDIO);
         v[CMP_HEADER_SIZE + 3] = 0x7F;
         return v;
       },
       CMP_BAD_LENGTH},
      {"audio_samples_past_end",
       [] {
         auto v = pack(sample_input(CMP_METHOD_AUDIO, 100), CMP_METHOD_AUDIO);
         v[CMP_HEADER_SIZE + 4 + 2] = 0x10;
         return v;
       },
       CMP_BAD_LENGTH},
      {"audio_format_past_its_bits",
       [] {
         auto v = pack(sample_input(CMP_METHOD_AUDIO, 100), CMP_METHOD_AUDIO);
         v[CMP_HEADER_SIZE + 8] = AUDIO_STEREO | AUDIO_WIDE | 4;
         return v;
       },
       CMP_CORRUPT},
      {"general_cut_in_the_tables",
       [&] { return std::vector<uint8_t>(good.begin(), good.begin() + CMP_HEADER_SIZE + 1); }, CMP_TRUNCATED},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.name);
    std::vector<uint8_t> out;
    EXPECT_EQ(decode(r.make(), &out), r.want);
  }
}

// Every field at its place, little-endian, as docs/cmp-format.md gives it.
TEST(cmp_corrupt, parse_header_fields) {
  struct row {
    const char* name;
    cmp_header h;
  };
  const row rows[] = {
      {"audio", {CMP_VERSION, CMP_METHOD_AUDIO, 0x00A1B2C3u, 0xBEEF, 0x1A2B, {0xDEADBEEFu, 0x01020304u}}},
      {"longest", {CMP_VERSION, CMP_METHOD_GENERAL, CMP_MAX_LENGTH, 0x0102, 0x0304, {0x01234567u, 0xFEDCBA98u}}},
      {"empty_stored", {CMP_VERSION, CMP_METHOD_STORED, 0, 0, 0, {0, 0}}},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.name);
    uint8_t raw[CMP_HEADER_SIZE];
    cmp_write_header(r.h, raw);
    const uint8_t want[CMP_HEADER_SIZE] = {'C',
                                           'M',
                                           uint8_t(CMP_VERSION << 4 | r.h.method),
                                           uint8_t(r.h.length),
                                           uint8_t(r.h.length >> 8),
                                           uint8_t(r.h.length >> 16),
                                           uint8_t(r.h.dos_time),
                                           uint8_t(r.h.dos_time >> 8),
                                           uint8_t(r.h.dos_date),
                                           uint8_t(r.h.dos_date >> 8),
                                           uint8_t(r.h.check.sum1),
                                           uint8_t(r.h.check.sum1 >> 8),
                                           uint8_t(r.h.check.sum1 >> 16),
                                           uint8_t(r.h.check.sum1 >> 24),
                                           uint8_t(r.h.check.sum2),
                                           uint8_t(r.h.check.sum2 >> 8),
                                           uint8_t(r.h.check.sum2 >> 16),
                                           uint8_t(r.h.check.sum2 >> 24)};
    EXPECT_EQ(std::vector<uint8_t>(raw, raw + CMP_HEADER_SIZE), std::vector<uint8_t>(want, want + CMP_HEADER_SIZE));
    cmp_header back{};
    ASSERT_EQ(cmp_parse_header(raw, &back), CMP_OK);
    EXPECT_EQ(back.version, CMP_VERSION);
    EXPECT_EQ(back.method, r.h.method);
    EXPECT_EQ(back.length, r.h.length);
    EXPECT_EQ(back.check, r.h.check);
    EXPECT_EQ(back.dos_time, r.h.dos_time);
    EXPECT_EQ(back.dos_date, r.h.dos_date);
  }
}

// The packer refuses what the 3-byte length cannot hold.
TEST(cmp_corrupt, sixteen_megabytes_are_refused) {
  std::vector<uint8_t> big(CMP_MAX_LENGTH + 1, 'a');
  std::vector<uint8_t> out;
  EXPECT_FALSE(cmp_encode_method(big.data(), big.size(), CMP_METHOD_STORED, 0, 0, &out));
  EXPECT_FALSE(cmp_encode_best(big.data(), big.size(), 0, 0, &out));
  big.pop_back();
  ASSERT_TRUE(cmp_encode_method(big.data(), big.size(), CMP_METHOD_STORED, 0, 0, &out));
  cmp_header h{};
  ASSERT_EQ(cmp_parse_header(out.data(), &h), CMP_OK);
  EXPECT_EQ(h.length, CMP_MAX_LENGTH);
}

// No prefix of a .CMP decodes, and none produces more than the header says.
TEST(cmp_corrupt, every_truncation_fails) {
  for (uint8_t method = 0; method < CMP_METHOD_COUNT; method++) {
    auto input = sample_input(method, 150);
    auto packed = pack(input, method);
    for (size_t n = 0; n < packed.size(); n++) {
      SCOPED_TRACE("method " + std::to_string(method) + " cut at " + std::to_string(n));
      std::vector<uint8_t> cut(packed.begin(), packed.begin() + n);
      std::vector<uint8_t> out;
      cmp_result r = decode(cut, &out);
      ASSERT_NE(r, CMP_OK);
      ASSERT_LE(out.size(), input.size());
      if (n >= CMP_HEADER_SIZE) {
        ASSERT_TRUE(r == CMP_TRUNCATED || r == CMP_CORRUPT || r == CMP_BAD_LENGTH) << r;
      }
    }
  }
}

// A byte changed anywhere, the date and time fields included, makes the
// decode fail; it never writes more than the header's length.
TEST(cmp_corrupt, flipped_bytes_fail) {
  for (uint8_t method = 1; method < CMP_METHOD_COUNT; method++) {
    auto input = sample_input(method, 12000);
    auto packed = pack(input, method);
    uint32_t s = 99;
    for (size_t pos = 0; pos < packed.size(); pos += 1 + packed.size() / 300) {
      s = s * 1664525u + 1013904223u;
      uint8_t mask = (uint8_t)(1 + (s >> 24) % 255);
      SCOPED_TRACE("method " + std::to_string(method) + " byte " + std::to_string(pos));
      auto bad = packed;
      bad[pos] ^= mask;
      std::vector<uint8_t> out;
      cmp_header h{};
      cmp_result r = decode(bad, &out, {}, &h);
      ASSERT_NE(r, CMP_OK);
      ASSERT_LE(out.size(), (size_t)h.length);
    }
  }
}

// Garbage behind a valid header: whatever the model makes of it, the
// decoder stops with an error and stays inside its buffers.
TEST(cmp_corrupt, random_streams_fail) {
  for (uint8_t method = 0; method < CMP_METHOD_COUNT; method++) {
    for (uint32_t seed = 1; seed <= 40; seed++) {
      SCOPED_TRACE("method " + std::to_string(method) + " seed " + std::to_string(seed));
      auto packed = pack(sample_input(method, 100), method);
      auto noise = random_bytes(600, seed);
      // The audio method's parameters stay so that the noise reaches its
      // coded part; the general method's tables are the noise.
      size_t keep = method == CMP_METHOD_AUDIO ? CMP_HEADER_SIZE + AUDIO_PARAMS_SIZE : CMP_HEADER_SIZE;
      packed.resize(keep);
      packed.insert(packed.end(), noise.begin(), noise.end());
      std::vector<uint8_t> out;
      ASSERT_NE(decode(packed, &out), CMP_OK);
    }
  }
}

TEST(cmp_corrupt, failing_sink_stops_at_once) {
  auto input = sample_input(CMP_METHOD_GENERAL, 6000);
  for (uint8_t method = 0; method < CMP_METHOD_COUNT; method++) {
    auto in = method == CMP_METHOD_AUDIO ? sample_input(method, 6000) : input;
    auto packed = pack(in, method);
    for (long fail_at = 0; fail_at < 5; fail_at++) {
      SCOPED_TRACE("method " + std::to_string(method) + " write " + std::to_string(fail_at));
      memory_source src;
      src.data = &packed;
      memory_sink sink;
      sink.fail_at_write = fail_at;
      cmp_source s = make_source(&src);
      cmp_sink k = make_sink(&sink);
      ASSERT_EQ(cmp_decode(test_stream(), s, k, nullptr), CMP_WRITE_FAILED);
      EXPECT_EQ(sink.writes, fail_at);
      EXPECT_LE(sink.max_count, 1024u);
    }
  }
}

TEST(cmp_corrupt, failing_source_reports_read_failure) {
  auto input = sample_input(CMP_METHOD_GENERAL, 6000);
  for (uint8_t method = 0; method < CMP_METHOD_COUNT; method++) {
    auto in = method == CMP_METHOD_AUDIO ? sample_input(method, 6000) : input;
    auto packed = pack(in, method);
    // Reads of 100 bytes; the last one is the end-of-input probe after the
    // final symbol, whose failure must not pass for success either.
    long reads = (long)(packed.size() + 99) / 100;
    for (long fail_at : {0L, 1L, reads / 2, reads - 1, reads}) {
      SCOPED_TRACE("method " + std::to_string(method) + " read " + std::to_string(fail_at));
      memory_source src;
      src.split = 100;
      src.fixed_split = true;
      src.fail_after_reads = fail_at;
      std::vector<uint8_t> out;
      EXPECT_EQ(decode(packed, &out, src), CMP_READ_FAILED);
    }
  }
}

}  // namespace
