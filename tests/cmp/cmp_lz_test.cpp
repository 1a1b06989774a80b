// The general method (LZ77 + canonical Huffman codes in blocks) at its
// limits: the window's edge, every length and distance class, the
// known-answer files, symbols and tables no encoder makes, the code
// lengths the encoder chooses. Run under ASan/UBSan too (cmp_tests_asan),
// where a read outside the window or a write past a buffer shows.
#include <gtest/gtest.h>

#include <functional>

#include "cmp/crc32.h"
#include "cmp/encode.h"
#include "cmp/encode_lz.h"
#include "cmp/encode_methods.h"
#include "tests/cmp/cmp_test_util.h"
#include "tests/cmp/lz_streams.h"

using namespace cmptest;
using namespace lztest;

namespace {

std::vector<uint8_t> pack_general(const std::vector<uint8_t>& in) {
  std::vector<uint8_t> out;
  EXPECT_TRUE(cmp_encode_method(in.data(), in.size(), CMP_METHOD_GENERAL, 0, 0, &out));
  return out;
}

void expect_round_trip(const std::vector<uint8_t>& in, const std::vector<uint8_t>& packed) {
  std::vector<uint8_t> out;
  ASSERT_EQ(decode(packed, &out), CMP_OK);
  ASSERT_EQ(out, in);
}

// Random bytes with the first `len` bytes repeated `dist` bytes later.
std::vector<uint8_t> repeat_at(uint32_t dist, uint32_t len) {
  std::vector<uint8_t> v = random_bytes(dist + len, 77);
  for (uint32_t i = 0; i < len; i++)
    v[dist + i] = v[i];
  return v;
}

// A match reaches back exactly the window's 65,536 bytes, never one more:
// 400 repeated bytes cost next to nothing at that distance and all their
// bytes one further.
TEST(cmp_lz, matches_reach_back_exactly_the_window) {
  auto at_window = repeat_at(LZ_WINDOW, 400);
  auto past_window = repeat_at(LZ_WINDOW + 1, 400);
  auto a = pack_general(at_window), b = pack_general(past_window);
  expect_round_trip(at_window, a);
  expect_round_trip(past_window, b);
  EXPECT_LT(a.size() + 350, b.size());
}

// EXPLODE asks DOS for a window of the file's length only (up to 64 KB,
// in whole paragraphs), so a match of a corrupt stream must never reach
// outside it: the host's window stops the process at an access past the
// length cmp_decode gave it. A match from before the first byte, and one
// running past the header's length into memory beyond a short window, are
// damage; a match up to the last byte is sound.
TEST(cmp_lz, matches_stay_inside_a_window_of_the_file_length) {
  struct row {
    const char* name;
    std::vector<lz_op> ops;
    size_t length;  // the header's length
    cmp_result want;
  };
  std::vector<lz_op> sixteen;
  for (uint8_t i = 0; i < 16; i++)
    sixteen.push_back(literal(uint8_t('a' + i)));
  auto then = [&](lz_op op) {
    std::vector<lz_op> v = sixteen;
    v.push_back(op);
    return v;
  };
  const row rows[] = {
      {"from_before_the_first_byte", then(match(4, 17)), 20, CMP_CORRUPT},
      {"past_the_length_beyond_the_window", then(match(40, 16)), 17, CMP_CORRUPT},
      {"past_the_length_inside_the_last_paragraph", then(match(10, 16)), 20, CMP_CORRUPT},
      {"up_to_the_last_byte", then(match(16, 16)), 32, CMP_OK},
      {"overlapping_up_to_the_last_byte", then(match(17, 1)), 33, CMP_OK},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.name);
    const std::vector<uint8_t> full = expand(r.ops);
    const std::vector<uint8_t> packed = pack_ops(r.ops);
    const std::vector<uint8_t> body(packed.begin() + CMP_HEADER_SIZE, packed.end());
    const std::vector<uint8_t> original(full.begin(), full.begin() + std::min(full.size(), r.length));
    std::vector<uint8_t> out;
    EXPECT_EQ(decode(with_header(original, body), &out), r.want);
  }
}

// Matches of every length class up to the longest and beyond, from every
// distance slot, overlapping ones (distance below length) included, and
// literals between.
TEST(cmp_lz, every_length_and_distance_class) {
  std::vector<uint8_t> v = random_bytes(70000, 5);
  uint32_t s = 11;
  std::vector<uint32_t> distances;
  for (uint32_t d = 1; d <= LZ_WINDOW; d = d < 16 ? d + 1 : d + d / 3)
    distances.push_back(d);
  distances.push_back(LZ_WINDOW);
  size_t pos = 70000;
  unsigned len = 2;
  for (int round = 0; round < 3; round++)
    for (uint32_t d : distances) {
      s = s * 1664525u + 1013904223u;
      for (unsigned i = 0; i < 1 + (s >> 28); i++)
        v.push_back((uint8_t)(s >> (8 + i)));  // literals
      pos = v.size();
      for (unsigned i = 0; i < len; i++)
        v.push_back(v[pos - d + i]);
      len = len >= LZ_MAX_MATCH + 30 ? 2 : len < 40 ? len + 1 : len * 3 / 2;
    }
  auto packed = pack_general(v);
  expect_round_trip(v, packed);
  EXPECT_LT(packed.size(), 70000u + 8000u);
}

// The known-answer files (tests/cmp/known/, made by make_lz_known): each
// table form and limit of the method, decoded to the expansion they were
// made from. A slip shared by encoder and decoder passes every round trip
// but not these.
TEST(cmp_lz, known_answers) {
  struct row {
    const char* name;
    uint32_t length, crc;
  };
  const row rows[] = {
      {"lz_empty", 0, 0x00000000u},           {"lz_one_byte", 1, 0xD3D99E8Bu},
      {"lz_one_bit_codes", 40, 0x50CFBBA9u},  {"lz_literals", 600, 0x5EF080E7u},
      {"lz_overlap", 379, 0x0D41F9ADu},       {"lz_longest_match", 8195, 0x2E9AD537u},
      {"lz_farthest", 65839, 0x409FAE6Au},    {"lz_repeats", 41, 0xEB9FD2A6u},
      {"lz_two_blocks", 897, 0xC135A0F3u},    {"lz_code_bits_12", 986, 0x33944B7Au},
      {"lz_packed_text", 300, 0x74F4E7D3u},   {"lz_packed_help", 6000, 0xBA33DCF7u},
      {"lz_packed_sound", 5000, 0xC086CC1Au},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.name);
    auto packed = read_file(std::string(CMP_KNOWN_DIR) + "/" + r.name + ".cmp");
    ASSERT_GE(packed.size(), (size_t)CMP_HEADER_SIZE);
    EXPECT_EQ(cmptest::method_of(packed), CMP_METHOD_GENERAL);
    std::vector<uint8_t> out;
    memory_source in;
    in.split = 7;  // reads of 1..7 bytes: the bit reader meets each buffer's end
    ASSERT_EQ(decode(packed, &out, in), CMP_OK);
    EXPECT_EQ(out.size(), r.length);
    EXPECT_EQ(cmptest::crc_of(out), r.crc);
  }
}

// The known-answer inputs made again now round-trip too (the files above
// may be from an older encoder).
TEST(cmp_lz, known_inputs_round_trip) {
  for (const auto& k : known_cases(CMP_PACKAGE_DIR)) {
    SCOPED_TRACE(k.name);
    expect_round_trip(k.original, k.packed);
  }
}

struct crafted_case {
  const char* name;
  std::vector<uint8_t> original;  // what the header promises
  std::vector<lz_op> ops;
  cmp_result want;
};

// Symbols an encoder never makes are refused as corrupt before a byte is
// read from outside what was written or written past the promised length;
// the sound edge cases next to them decode.
TEST(cmp_lz, crafted_symbols) {
  const crafted_case rows[] = {
      {"match_back_to_the_first_byte",
       {'a', 'b', 'c', 'a', 'b', 'c'},
       {literal('a'), literal('b'), literal('c'), match(3, 3)},
       CMP_OK},
      {"overlapping_match", {'a', 'a', 'a', 'a', 'a'}, {literal('a'), match(4, 1)}, CMP_OK},
      {"match_before_the_first_byte",
       {'a', 'b', 'c', 'a', 'b', 'c'},
       {literal('a'), literal('b'), literal('c'), match(3, 4)},
       CMP_CORRUPT},
      {"match_at_the_start", {'a', 'a'}, {match(2, 1)}, CMP_CORRUPT},
      {"far_match_at_the_start", {'a', 'a'}, {match(2, LZ_WINDOW)}, CMP_CORRUPT},
      {"repeat_at_the_start", {'a', 'a'}, {rep(0, 2)}, CMP_CORRUPT},
      {"initial_repeat_4_after_3_bytes",
       {'a', 'b', 'c', 'a', 'b'},
       {literal('a'), literal('b'), literal('c'), rep(2, 2)},
       CMP_CORRUPT},
      {"initial_repeat_4_after_4_bytes",
       {'a', 'b', 'c', 'd', 'a', 'b'},
       {literal('a'), literal('b'), literal('c'), literal('d'), rep(2, 2)},
       CMP_OK},
      {"match_past_the_length", {'a', 'a', 'a'}, {literal('a'), match(3, 1)}, CMP_CORRUPT},
      {"match_to_the_length", {'a', 'a', 'a'}, {literal('a'), match(2, 1)}, CMP_OK},
      {"longest_match_past_the_length", {'a', 'a', 'a'}, {literal('a'), match(LZ_MAX_MATCH, 1)}, CMP_CORRUPT},
      {"repeats_move_to_the_front",
       {'a', 'b', 'c', 'd', 'e', 'a', 'b', 'x', 'b', 'x', 'a', 'b', 'x', 'x', 'x', 'a', 'b'},
       {literal('a'), literal('b'), literal('c'), literal('d'), literal('e'), match(2, 5), literal('x'), rep(2, 2),
        rep(1, 3), rep(2, 2), rep(1, 2)},
       CMP_OK},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    std::vector<uint8_t> body;
    cmp_encode_lz_ops(row.original.data(), row.ops, {}, &body);
    std::vector<uint8_t> out;
    EXPECT_EQ(decode(with_header(row.original, body), &out), row.want);
    EXPECT_LE(out.size(), row.original.size());
    if (row.want == CMP_OK)
      EXPECT_EQ(out, row.original);
  }
}

// The canonical code of the lengths, as the decoder builds it.
void put_code(lz_bit_writer& w, const std::vector<uint8_t>& lengths, unsigned sym) {
  uint32_t code = 0;
  unsigned len = 0;
  int bits =
      lz_canonical(lengths.data(), (unsigned)lengths.size(), [&](unsigned s, uint32_t first, uint32_t, unsigned l) {
        if (s == sym)
          code = first, len = l;
      });
  ASSERT_GE(bits, 0);
  w.put(len ? code >> (bits - len) : 0, len);
}

std::vector<uint8_t> main_lengths(std::initializer_list<std::pair<unsigned, uint8_t>> set) {
  std::vector<uint8_t> v(LZ_FIRST_LENGTH + 1, 0);
  for (auto [s, l] : set) {
    if (s >= v.size())
      v.resize(s + 1, 0);
    v[s] = l;
  }
  return v;
}

// A block header of 258 main lengths, only 'a' and 'b' at 1 bit, written
// as runs of zeros with a last run of `last` zeros; then "ab".
void write_ab_lengths(lz_bit_writer& w, unsigned last) {
  w.put(0, 5);
  w.put(0, 6);
  w.put(13, 4);  // 14 code-length lengths: 15's (2nd) and 1's (14th) at 1 bit
  for (unsigned i = 0; i < 14; i++)
    w.put(i == 1 || i == 13, 3);
  w.put(1, 1);  // 97 zeros (15 has code 1, 1 has code 0)
  w.put(97 - 11, 7);
  w.put(0, 1);  // 'a' and 'b': 1 bit
  w.put(0, 1);
  w.put(1, 1);  // 138 zeros
  w.put(138 - 11, 7);
  w.put(1, 1);  // the rest
  w.put(last - 11, 7);
  w.put(0, 1);  // 'a', 'b'
  w.put(1, 1);
}

struct damaged_case {
  const char* name;
  std::vector<uint8_t> original;
  std::function<void(lz_bit_writer&)> write;
  cmp_result want;
};

// Streams that no encoder writes, bit by bit: each range check of the
// decoder's tables and of the end of the stream. (A main code length above
// 12 cannot be written at all: the code-length symbols above 12 are runs,
// and the code-length code's own lengths are 3 bits, its limit 7.)
TEST(cmp_lz, damaged_streams) {
  const std::vector<uint8_t> ab = {'a', 'b'};
  const auto two = main_lengths({{'a', 1}, {'b', 1}});
  const std::vector<uint8_t> no_distances;
  auto sound = [two](lz_bit_writer& w) {
    lz_put_tables(w, two.data(), (unsigned)two.size(), nullptr, 0);
    put_code(w, two, 'a');
    put_code(w, two, 'b');
  };
  // 'a' 'b' and as many more 'a' as make the symbols end on a byte.
  lz_bit_writer count{nullptr};
  lz_put_tables(count, two.data(), (unsigned)two.size(), nullptr, 0);
  std::vector<uint8_t> whole = ab;
  while ((count.total + whole.size()) % 8 != 0)
    whole.push_back('a');
  const damaged_case rows[] = {
      {"sound", ab, sound, CMP_OK},
      {"trailing_byte", ab,
       [&](lz_bit_writer& w) {
         sound(w);
         w.finish();
         w.put(0, 8);
       },
       CMP_BAD_LENGTH},
      // No padding: the zero byte after the symbols is exactly the 8 bits
      // the reader holds at the end, a whole byte too many all the same.
      {"trailing_byte_after_a_whole_last_byte", whole,
       [&](lz_bit_writer& w) {
         lz_put_tables(w, two.data(), (unsigned)two.size(), nullptr, 0);
         for (uint8_t c : whole)
           put_code(w, two, c);
         EXPECT_EQ(w.total % 8, 0u);
         w.put(0, 8);
       },
       CMP_BAD_LENGTH},
      {"padding_bits_not_zero", ab,
       [&](lz_bit_writer& w) {
         sound(w);
         w.put(1, 1);
       },
       CMP_CORRUPT},
      {"ends_in_the_tables", ab,
       [&](lz_bit_writer& w) {
         w.put(0, 5);
         w.put(0, 6);
       },
       CMP_TRUNCATED},
      // The last byte's padding reads as symbols (here 'a' for the missing
      // 'b'): only the check tells.
      {"padding_read_as_the_last_symbol", ab,
       [&](lz_bit_writer& w) {
         lz_put_tables(w, two.data(), (unsigned)two.size(), nullptr, 0);
         put_code(w, two, 'a');
       },
       CMP_BAD_CHECK},
      {"ends_before_the_last_symbols", std::vector<uint8_t>(40, 'b'),
       [&](lz_bit_writer& w) {
         lz_put_tables(w, two.data(), (unsigned)two.size(), nullptr, 0);
         put_code(w, two, 'b');
       },
       CMP_TRUNCATED},
      {"over_subscribed_main_code", ab,
       [](lz_bit_writer& w) {
         auto l = main_lengths({{'a', 1}, {'b', 1}, {'c', 1}});
         lz_put_tables(w, l.data(), (unsigned)l.size(), nullptr, 0);
         w.put(1, 2);
       },
       CMP_CORRUPT},
      {"incomplete_main_code", ab,
       [](lz_bit_writer& w) {
         auto l = main_lengths({{'a', 1}, {'b', 2}});
         lz_put_tables(w, l.data(), (unsigned)l.size(), nullptr, 0);
         w.put(2, 3);
       },
       CMP_CORRUPT},
      {"one_symbol_code_of_2_bits", ab,
       [](lz_bit_writer& w) {
         auto l = main_lengths({{'a', 2}});
         lz_put_tables(w, l.data(), (unsigned)l.size(), nullptr, 0);
       },
       CMP_CORRUPT},
      {"incomplete_distance_code",
       {'a', 'a', 'a'},
       [](lz_bit_writer& w) {
         auto l = main_lengths({{'a', 1}, {LZ_FIRST_LENGTH, 1}});
         const std::vector<uint8_t> d = {0, 0, 0, 1, 2};
         lz_put_tables(w, l.data(), (unsigned)l.size(), d.data(), (unsigned)d.size());
         put_code(w, l, 'a');
         put_code(w, l, LZ_FIRST_LENGTH);
         w.put(0, 1);
       },
       CMP_CORRUPT},
      {"distance_count_44", ab,
       [](lz_bit_writer& w) {
         w.put(0, 5);
         w.put(LZ_DISTANCE_SYMBOLS + 1, 6);
         w.put(0, 4);
         w.put(1, 3);
       },
       CMP_CORRUPT},
      {"distance_count_43", ab,
       [&](lz_bit_writer& w) {
         std::vector<uint8_t> d(LZ_DISTANCE_SYMBOLS, 0);
         d[LZ_DISTANCE_SYMBOLS - 1] = 1;
         lz_put_tables(w, two.data(), (unsigned)two.size(), d.data(), (unsigned)d.size());
         put_code(w, two, 'a');
         put_code(w, two, 'b');
       },
       CMP_OK},
      // A distance code one bit over its limit of 11, then one at it.
      {"distance_code_of_12_bits",
       {'a', 'a', 'a'},
       [](lz_bit_writer& w) {
         auto l = main_lengths({{'a', 1}, {LZ_FIRST_LENGTH, 1}});
         std::vector<uint8_t> d(LZ_DISTANCE_SYMBOLS, 0);
         for (unsigned s = 0; s < 11; s++)
           d[LZ_REPEATS + s] = (uint8_t)(s + 1);
         d[LZ_REPEATS + 11] = 12;
         d[LZ_REPEATS + 12] = 12;
         lz_put_tables(w, l.data(), (unsigned)l.size(), d.data(), (unsigned)d.size());
         put_code(w, l, 'a');
         put_code(w, l, LZ_FIRST_LENGTH);
         put_code(w, d, LZ_REPEATS);
       },
       CMP_CORRUPT},
      {"distance_code_of_11_bits",
       {'a', 'a', 'a'},
       [](lz_bit_writer& w) {
         auto l = main_lengths({{'a', 1}, {LZ_FIRST_LENGTH, 1}});
         std::vector<uint8_t> d(LZ_DISTANCE_SYMBOLS, 0);
         for (unsigned s = 0; s < 10; s++)
           d[LZ_REPEATS + s] = (uint8_t)(s + 1);
         d[LZ_REPEATS + 10] = 11;
         d[LZ_REPEATS + 11] = 11;
         lz_put_tables(w, l.data(), (unsigned)l.size(), d.data(), (unsigned)d.size());
         put_code(w, l, 'a');
         put_code(w, l, LZ_FIRST_LENGTH);
         put_code(w, d, LZ_REPEATS);
       },
       CMP_OK},
      {"match_without_a_distance_code",
       {'a', 'a', 'a'},
       [](lz_bit_writer& w) {
         auto l = main_lengths({{'a', 1}, {LZ_FIRST_LENGTH, 1}});
         lz_put_tables(w, l.data(), (unsigned)l.size(), nullptr, 0);
         put_code(w, l, 'a');
         put_code(w, l, LZ_FIRST_LENGTH);
       },
       CMP_CORRUPT},
      {"literal_without_a_main_code", ab,
       [](lz_bit_writer& w) {
         std::vector<uint8_t> l(LZ_FIRST_LENGTH + 1, 0);
         lz_put_tables(w, l.data(), (unsigned)l.size(), nullptr, 0);
       },
       CMP_CORRUPT},
      {"end_of_block_then_nothing", ab,
       [](lz_bit_writer& w) {
         auto l = main_lengths({{'a', 1}, {LZ_END_OF_BLOCK, 1}});
         lz_put_tables(w, l.data(), (unsigned)l.size(), nullptr, 0);
         put_code(w, l, 'a');
         put_code(w, l, LZ_END_OF_BLOCK);
       },
       CMP_TRUNCATED},
      {"incomplete_code_length_code", ab,
       [](lz_bit_writer& w) {
         w.put(0, 5);
         w.put(0, 6);
         w.put(0, 4);  // one code-length length: symbol 14's
         w.put(2, 3);
         w.put(0, 16);
       },
       CMP_CORRUPT},
      {"over_subscribed_code_length_code", ab,
       [](lz_bit_writer& w) {
         w.put(0, 5);
         w.put(0, 6);
         w.put(2, 4);  // symbols 14, 15 and 13 at 1 bit
         w.put(1, 3);
         w.put(1, 3);
         w.put(1, 3);
         w.put(0, 16);
       },
       CMP_CORRUPT},
      {"repeat_with_no_length_before", ab,
       [](lz_bit_writer& w) {
         w.put(0, 5);
         w.put(0, 6);
         w.put(3, 4);  // 14, 15: none; 13 and 0 at 1 bit
         w.put(0, 3);
         w.put(0, 3);
         w.put(1, 3);
         w.put(1, 3);
         w.put(1, 1);  // symbol 13 (0 has code 0, 13 code 1)
         w.put(0, 2);
         w.put(0, 16);
       },
       CMP_CORRUPT},
      {"zeros_past_the_last_length", ab,
       [](lz_bit_writer& w) {
         w.put(0, 5);
         w.put(0, 6);
         w.put(1, 4);  // 14 and 15 at 1 bit
         w.put(1, 3);
         w.put(1, 3);
         w.put(1, 1);  // 138 zeros
         w.put(127, 7);
         w.put(1, 1);  // 138 more, past the 258 lengths
         w.put(127, 7);
         w.put(0, 16);
       },
       CMP_CORRUPT},
      // 'a' and 'b' at 1 bit among zeros whose last run ends 2 past the
      // 258 lengths, then the same ending exactly at the last.
      {"zeros_two_past_the_last_length", ab, [](lz_bit_writer& w) { write_ab_lengths(w, 23); }, CMP_CORRUPT},
      {"zeros_to_the_last_length", ab, [](lz_bit_writer& w) { write_ab_lengths(w, 21); }, CMP_OK},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    std::vector<uint8_t> body;
    lz_bit_writer w{&body};
    row.write(w);
    w.finish();
    std::vector<uint8_t> out;
    EXPECT_EQ(decode(with_header(row.original, body), &out), row.want);
    EXPECT_LE(out.size(), row.original.size());
    if (row.want == CMP_OK)
      EXPECT_EQ(out, row.original);
  }
}

// Code lengths as the encoder makes them: within the limit, a complete
// code (Kraft sum exactly 1) for two symbols or more, one length 1 for a
// lone symbol, nothing for none; the commoner symbol never longer.
TEST(cmp_lz, code_lengths_within_the_limit) {
  struct row {
    const char* name;
    std::vector<uint32_t> counts;
    unsigned limit;
  };
  std::vector<uint32_t> fib(30), flat(LZ_MAIN_SYMBOLS, 3), steep(LZ_MAIN_SYMBOLS);
  uint32_t a = 1, b = 1;
  for (auto& f : fib) {
    f = a;
    uint32_t c = a + b;
    a = b;
    b = c;
  }
  for (size_t i = 0; i < steep.size(); i++)
    steep[i] = (uint32_t)(100000 / (i + 1));
  const row rows[] = {
      {"none", {0, 0, 0}, 12},        {"one", {0, 5, 0}, 12},         {"two", {9, 1}, 12},
      {"fibonacci_at_12", fib, 12},   {"fibonacci_at_7", fib, 7},     {"flat_289_at_9", flat, 9},
      {"steep_289_at_12", steep, 12}, {"steep_289_at_10", steep, 10},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.name);
    auto len = lz_code_lengths(r.counts, r.limit);
    ASSERT_EQ(len.size(), r.counts.size());
    unsigned used = 0;
    uint64_t kraft = 0;
    for (size_t s = 0; s < len.size(); s++) {
      EXPECT_EQ(len[s] != 0, r.counts[s] != 0) << s;
      EXPECT_LE(len[s], r.limit);
      if (len[s])
        used++, kraft += 1ull << (32 - len[s]);
      for (size_t t = 0; t < len.size(); t++)
        if (r.counts[t] && r.counts[s] > r.counts[t])
          EXPECT_LE(len[s], len[t]) << s << " " << t;
    }
    if (used == 1)
      EXPECT_EQ(kraft, 1ull << 31);
    else if (used > 1)
      EXPECT_EQ(kraft, 1ull << 32);
  }
}

// Where new tables pay, a file gets more than one block: two unlike halves
// (text, then bytes of another range) get two or more, and pack smaller
// than their literals in one block; a text alike throughout gets one.
TEST(cmp_lz, unlike_halves_get_their_own_tables) {
  auto help = read_file(std::string(CMP_PACKAGE_DIR) + "/VELMORA.HLP");
  std::vector<uint8_t> v(help.begin(), help.begin() + 12000);
  auto noise = random_bytes(12000, 9);
  for (uint8_t b : noise)
    v.push_back((uint8_t)(0x80 | (b & 0x3F)));
  std::vector<lz_op> ops;
  for (uint8_t b : v)
    ops.push_back(literal(b));
  auto single = pack_ops(ops, lz_forcing{});
  std::vector<uint8_t> body;
  lz_work w;
  cmp_encode_lz_work(v.data(), v.size(), &body, &w);
  expect_round_trip(v, with_header(v, body));
  EXPECT_GE(w.blocks, 2u);
  EXPECT_LT(body.size() + CMP_HEADER_SIZE + 1000, single.size());

  std::vector<uint8_t> text(help.begin(), help.begin() + 6000);
  body.clear();
  cmp_encode_lz_work(text.data(), text.size(), &body, &w);
  EXPECT_EQ(w.blocks, 1u);
}

// The packer's choice on text is the general method, its estimate of the
// decoding work that of a fast method (32 instructions a byte measured on
// this file); incompressible bytes go out stored.
TEST(cmp_lz, packer_picks_general_for_text_and_stored_for_noise) {
  auto help = read_file(std::string(CMP_PACKAGE_DIR) + "/VELMORA.HLP");
  ASSERT_GT(help.size(), 10000u);
  std::vector<uint8_t> best;
  uint64_t best_cost = 0;
  ASSERT_TRUE(cmp_encode_best(help.data(), help.size(), 0, 0, &best, &best_cost));
  EXPECT_EQ(cmptest::method_of(best), CMP_METHOD_GENERAL);
  EXPECT_LE(best_cost, 45u * help.size());
  EXPECT_GT(best_cost, 10u * help.size());

  auto noise = random_bytes(20000, 12);
  ASSERT_TRUE(cmp_encode_best(noise.data(), noise.size(), 0, 0, &best, &best_cost));
  EXPECT_EQ(cmptest::method_of(best), CMP_METHOD_STORED);
}

// The decoder fuzz target starts from these: each must be a file this
// decoder takes whole (a seed refused at its header reaches nothing).
TEST(cmp_lz, fuzz_seeds_are_current_files) {
  struct row {
    const char* name;
    uint8_t method;
  };
  const row rows[] = {{"general_text.cmp", CMP_METHOD_GENERAL},   {"general_help.cmp", CMP_METHOD_GENERAL},
                      {"general_blocks.cmp", CMP_METHOD_GENERAL}, {"general_repeats.cmp", CMP_METHOD_GENERAL},
                      {"audio_wave.cmp", CMP_METHOD_AUDIO},       {"audio_stereo8.cmp", CMP_METHOD_AUDIO},
                      {"audio_stereo16.cmp", CMP_METHOD_AUDIO},   {"empty.cmp", CMP_METHOD_STORED}};
  for (const auto& r : rows) {
    SCOPED_TRACE(r.name);
    auto seed = read_file(std::string(CMP_FUZZ_SEEDS) + "/" + r.name);
    ASSERT_GE(seed.size(), (size_t)CMP_HEADER_SIZE);
    EXPECT_EQ(cmptest::method_of(seed), r.method);
    std::vector<uint8_t> out;
    EXPECT_EQ(decode(seed, &out), CMP_OK);
  }
}

}  // namespace
