// Round trips through the encoder and the streaming decoder: every input of
// the table with every method that takes it, and with the source cut into
// arbitrary pieces.
#include <gtest/gtest.h>

#include <functional>

#include "cmp/crc32.h"
#include "cmp/encode.h"
#include "cmp/window.h"
#include "tests/cmp/cmp_test_util.h"
#include "tests/host/payload_list.h"

using namespace cmptest;

namespace {

struct input_case {
  const char* name;
  std::function<std::vector<uint8_t>()> make;
  bool audio;  // the audio method must take it
};

std::vector<uint8_t> text_bytes(size_t n) {
  static const char* words[] = {"sound ", "the ", "Windows ", "directory ", "help ", "file, ", "install\r\n"};
  std::vector<uint8_t> v;
  uint32_t s = 7;
  while (v.size() < n) {
    s = s * 1103515245u + 12345u;
    const char* w = words[(s >> 16) % 7];
    v.insert(v.end(), w, w + strlen(w));
  }
  v.resize(n);
  return v;
}

std::vector<uint8_t> package(const char* name) { return read_file(std::string(CMP_PACKAGE_DIR) + "/" + name); }

std::vector<uint8_t> truncated_wav() {
  // The data chunk claims more than the file holds, and ends on an odd byte.
  auto v = make_wav(1, 16, 11025, tone_pcm(16, 1, 3000, 5));
  v.resize(v.size() - 1001);
  return v;
}

std::vector<uint8_t> odd_wav16() {
  auto pcm = tone_pcm(16, 1, 2000, 6);
  pcm.push_back(0x7F);  // half a sample
  return make_wav(1, 16, 22050, pcm);
}

const input_case INPUTS[] = {
    {"empty", [] { return std::vector<uint8_t>(); }, false},
    {"one_byte", [] { return std::vector<uint8_t>{0xA5}; }, false},
    {"random_4k", [] { return random_bytes(4096, 3); }, false},
    {"random_odd_77777", [] { return random_bytes(77777, 4); }, false},
    {"zeros_70k", [] { return std::vector<uint8_t>(70000, 0); }, false},
    {"runs",
     [] {
       std::vector<uint8_t> v;
       for (int i = 0; i < 300; i++)
         v.insert(v.end(), 1 + i % 97, (uint8_t)(i * 37));
       return v;
     },
     false},
    {"text_100k", [] { return text_bytes(100001); }, false},
    {"wav_8bit", [] { return make_wav(1, 8, 11025, tone_pcm(8, 1, 6000, 1)); }, true},
    {"wav_16bit", [] { return make_wav(1, 16, 22050, tone_pcm(16, 1, 6000, 2)); }, true},
    {"wav_16bit_over_64k", [] { return make_wav(1, 16, 22050, tone_pcm(16, 1, 40000, 9)); }, true},
    {"wav_8bit_extra_chunks", [] { return make_wav(1, 8, 11025, tone_pcm(8, 1, 3001, 3), true); }, true},
    {"wav_16bit_odd_data", odd_wav16, true},
    {"wav_truncated_data", truncated_wav, true},
    {"wav_stereo_8bit", [] { return make_wav(2, 8, 11025, tone_pcm(8, 2, 3000, 4)); }, true},
    {"wav_stereo_16bit", [] { return make_wav(2, 16, 22050, tone_pcm(16, 2, 3000, 5)); }, true},
    {"wav_header_only", [] { return make_wav(1, 16, 22050, {}); }, true},
    {"riff_not_wave",
     [] {
       auto v = make_wav(1, 8, 11025, tone_pcm(8, 1, 100, 1));
       v[8] = 'X';
       return v;
     },
     false},
};

const uint16_t DATE = (13 << 9) | (3 << 5) | 10;   // 1993-03-10
const uint16_t TIME = (14 << 11) | (5 << 5) | 21;  // 14:05:42

// Every method that takes INPUT gives it back whole with its header fields,
// and cmp_encode_best keeps the one of least modelled time on the 386 (the
// lower method on a tie; a method without an estimate never).
void round_trip_every_method(const std::vector<uint8_t>& input, bool audio) {
  uint64_t fastest_time = UINT64_MAX;
  int fastest = -1;
  size_t fastest_size = 0;
  for (uint8_t method = 0; method < CMP_METHOD_COUNT; method++) {
    SCOPED_TRACE(cmp_method_name(method));
    std::vector<uint8_t> packed;
    uint64_t cost = CMP_COST_UNKNOWN;
    bool took = cmp_encode_method(input.data(), input.size(), method, DATE, TIME, &packed, &cost);
    if (method == CMP_METHOD_AUDIO)
      ASSERT_EQ(took, audio);
    else
      ASSERT_TRUE(took);
    if (!took)
      continue;
    EXPECT_NE(cost, CMP_COST_UNKNOWN);
    const uint64_t time = cmp_time_units(packed.size(), cost);
    if (time < fastest_time) {
      fastest_time = time;
      fastest = method;
      fastest_size = packed.size();
    }
    std::vector<uint8_t> out;
    cmp_header h{};
    ASSERT_EQ(decode(packed, &out, {}, &h), CMP_OK);
    ASSERT_EQ(out, input);
    EXPECT_EQ(h.method, method);
    EXPECT_EQ(h.length, input.size());
    EXPECT_EQ(h.check, cmptest::check_of(input, method, DATE, TIME));
    EXPECT_EQ(h.dos_date, DATE);
    EXPECT_EQ(h.dos_time, TIME);
  }
  std::vector<uint8_t> best;
  uint64_t best_cost = CMP_COST_UNKNOWN;
  ASSERT_TRUE(cmp_encode_best(input.data(), input.size(), DATE, TIME, &best, &best_cost));
  EXPECT_EQ(method_of(best), fastest);
  EXPECT_EQ(best.size(), fastest_size);
  EXPECT_EQ(cmp_time_units(best.size(), best_cost), fastest_time);
  EXPECT_LE(best.size(), input.size() + CMP_HEADER_SIZE);
}

TEST(cmp_roundtrip, every_input_every_method) {
  for (const auto& row : INPUTS) {
    SCOPED_TRACE(row.name);
    round_trip_every_method(row.make(), row.audio);
  }
}

// The files of the payload list; the audio method takes each sound.
TEST(cmp_roundtrip, every_package_file_every_method) {
  for (const std::string& name : payload_files()) {
    SCOPED_TRACE(name);
    std::vector<uint8_t> input = package(name.c_str());
    ASSERT_GT(input.size(), 1000u) << "package file missing";
    round_trip_every_method(input, name.size() > 4 && name.compare(name.size() - 4, 4, ".WAV") == 0);
  }
}

TEST(cmp_roundtrip, wav_method_beats_general_on_sound) {
  // Every sound of the payload list but the buzz: two square waves, whose
  // repeats the general method's matches take whole.
  for (const std::string& name : payload_files()) {
    if (name.size() < 4 || name.compare(name.size() - 4, 4, ".WAV") != 0 || name == "BUZZER.WAV")
      continue;
    SCOPED_TRACE(name);
    auto input = package(name.c_str());
    std::vector<uint8_t> audio, general;
    ASSERT_TRUE(cmp_encode_method(input.data(), input.size(), CMP_METHOD_AUDIO, 0, 0, &audio));
    ASSERT_TRUE(cmp_encode_method(input.data(), input.size(), CMP_METHOD_GENERAL, 0, 0, &general));
    EXPECT_LT(audio.size(), general.size());
  }
}

struct split_case {
  const char* name;
  unsigned split;
  bool fixed;
};

const split_case SPLITS[] = {
    {"one_byte_reads", 1, true},      {"three_byte_reads", 3, true},      {"random_up_to_7", 7, false},
    {"random_up_to_300", 300, false}, {"random_up_to_2000", 2000, false},
};

TEST(cmp_roundtrip, arbitrary_read_splits) {
  const char* inputs[] = {"text_100k", "wav_16bit", "wav_8bit_extra_chunks", "random_4k", "one_byte", "empty"};
  for (const char* in_name : inputs) {
    const input_case* row = nullptr;
    for (const auto& r : INPUTS)
      if (std::string(r.name) == in_name)
        row = &r;
    ASSERT_NE(row, nullptr);
    std::vector<uint8_t> input = row->make();
    for (uint8_t method = 0; method < CMP_METHOD_COUNT; method++) {
      std::vector<uint8_t> packed;
      if (!cmp_encode_method(input.data(), input.size(), method, 0, 0, &packed))
        continue;
      for (const auto& s : SPLITS) {
        SCOPED_TRACE(std::string(in_name) + " method " + std::to_string(method) + " " + s.name);
        memory_source src;
        src.split = s.split;
        src.fixed_split = s.fixed;
        src.seed = 12345 + method;
        std::vector<uint8_t> out;
        ASSERT_EQ(decode(packed, &out, src), CMP_OK);
        ASSERT_EQ(out, input);
      }
    }
  }
}

// A run out of the window goes on at its start past its end, as the byte
// calls do; rows of offsets and lengths at both ends.
TEST(cmp_roundtrip, window_runs_wrap_at_its_end) {
  struct row {
    const char* name;
    uint16_t offset, count;
  };
  const row rows[] = {{"inside", 100, 1024},
                      {"to_the_last_byte", 0xFC00, 1024},
                      {"over_the_end", 0xFFFE, 7},
                      {"one_before_the_end", 0xFFFF, 5},
                      {"word_short_of_the_end", 0xFFFD, 4},
                      {"empty", 0x1234, 0}};
  for (const row& r : rows) {
    SCOPED_TRACE(r.name);
    std::vector<uint8_t> in(r.count), out(r.count + 1, 0xEE);
    for (size_t i = 0; i < in.size(); i++)
      in[i] = uint8_t(i * 7 + 3);
    cmpwin::bound(dos::FAR_BLOCK_SIZE);  // the whole 64 KB: a decode before may have placed less
    cmpwin::attach();
    for (size_t i = 0; i < in.size(); i++)
      cmpwin::put(uint16_t(r.offset + i), in[i]);
    cmpwin::read(r.offset, out.data(), r.count);
    EXPECT_EQ(std::vector<uint8_t>(out.begin(), out.begin() + r.count), in);
    EXPECT_EQ(out[r.count], 0xEE);  // nothing past the count into the buffer
  }
}

// The window EXPLODE asks DOS for: none for the methods that hand their
// bytes on as they make them, the file's length up to 64 KB in whole
// paragraphs for the one that copies from its output.
TEST(cmp_roundtrip, window_is_the_length_in_paragraphs_up_to_64_kb) {
  struct row {
    uint8_t method;
    uint32_t length;
    uint16_t paragraphs;
  };
  const row rows[] = {
      {CMP_METHOD_GENERAL, 0, 0},        {CMP_METHOD_GENERAL, 1, 1},
      {CMP_METHOD_GENERAL, 16, 1},       {CMP_METHOD_GENERAL, 17, 2},
      {CMP_METHOD_GENERAL, 12172, 761},  {CMP_METHOD_GENERAL, 65520, 4095},
      {CMP_METHOD_GENERAL, 65521, 4096}, {CMP_METHOD_GENERAL, 65536, 4096},
      {CMP_METHOD_GENERAL, 65537, 4096}, {CMP_METHOD_GENERAL, CMP_MAX_LENGTH, 4096},
      {CMP_METHOD_STORED, 70000, 0},     {CMP_METHOD_AUDIO, 70000, 0},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(std::to_string(r.method) + " " + std::to_string(r.length));
    cmp_header h = {};
    h.method = r.method;
    h.length = r.length;
    EXPECT_EQ(cmp_window_paragraphs(h), r.paragraphs);
  }
  EXPECT_EQ(CMP_WINDOW_PARAGRAPHS, 4096);
}

// The host's window stops the process at an access past the size it was
// given, so that the tests and the fuzzers see what on DOS would reach
// memory outside the block.
TEST(cmp_roundtrip, the_host_window_stops_an_access_past_its_size) {
  EXPECT_DEATH(
      {
        cmpwin::bound(32);
        cmpwin::put(31, 1);
        cmpwin::put(32, 1);
      },
      "");
  EXPECT_DEATH(
      {
        cmpwin::bound(0);
        uint8_t b[1];
        cmpwin::read(0, b, 1);
      },
      "");
}

// The stored method's known answer: a file made once by the packer (cmppack
// pack -m stored over the first 1,000 bytes of package/VELMORA.HLP), whose
// expansion's length and CRC-32 (zlib's crc32) are those of that input. A
// slip in the stored copy that the packer shared would pass a round trip.
TEST(cmp_roundtrip, stored_known_answer) {
  auto packed = read_file(std::string(CMP_KNOWN_DIR) + "/stored_text.cmp");
  ASSERT_EQ(packed.size(), 1000u + CMP_HEADER_SIZE);
  EXPECT_EQ(method_of(packed), CMP_METHOD_STORED);
  for (uint16_t split : {1, 7, 300}) {
    SCOPED_TRACE(split);
    std::vector<uint8_t> out;
    memory_source in;
    in.split = split;
    ASSERT_EQ(decode(packed, &out, in), CMP_OK);
    EXPECT_EQ(out.size(), 1000u);
    EXPECT_EQ(crc32_update(CRC32_INIT, out.data(), static_cast<uint16_t>(out.size())) ^ 0xFFFFFFFFu, 0x0F8AD2E5u);
  }
}

// EXPLODE's one 64 KB segment also holds its code, its data and the stack;
// the linker script checks the sum.
TEST(cmp_roundtrip, state_fits_the_dos_budget) { EXPECT_LE(sizeof(cmp_decoder), 28u * 1024u); }

}  // namespace
