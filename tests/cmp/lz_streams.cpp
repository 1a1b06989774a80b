// General-method streams for the tests and the known-answer files.
#include "tests/cmp/lz_streams.h"

#include <algorithm>

#include "cmp/crc32.h"
#include "cmp/encode.h"
#include "tests/cmp/cmp_test_util.h"

namespace lztest {

lz_op literal(uint8_t b) {
  lz_op o{};
  o.kind = LZ_LITERAL;
  o.byte = b;
  return o;
}

lz_op match(uint16_t len, uint32_t dist) {
  lz_op o{};
  o.kind = LZ_MATCH;
  o.len = len;
  o.dist = dist;
  return o;
}

lz_op rep(uint8_t index, uint16_t len) {
  lz_op o{};
  o.kind = LZ_REP;
  o.rep_index = index;
  o.len = len;
  return o;
}

std::vector<uint8_t> expand(const std::vector<lz_op>& ops) {
  std::vector<uint8_t> v;
  uint32_t reps[LZ_REPEATS] = {LZ_REP_INIT[0], LZ_REP_INIT[1], LZ_REP_INIT[2]};
  for (const lz_op& op : ops) {
    if (op.kind == LZ_LITERAL) {
      v.push_back(op.byte);
      continue;
    }
    uint32_t d = op.dist;
    if (op.kind == LZ_REP) {
      d = reps[op.rep_index];
      for (unsigned j = op.rep_index; j > 0; j--)
        reps[j] = reps[j - 1];
    } else {
      reps[2] = reps[1];
      reps[1] = reps[0];
    }
    reps[0] = d;
    for (unsigned i = 0; i < op.len; i++)
      v.push_back(d <= v.size() ? v[v.size() - d] : 0);
  }
  return v;
}

std::vector<uint8_t> with_header(const std::vector<uint8_t>& original, const std::vector<uint8_t>& body) {
  std::vector<uint8_t> v = cmptest::header_for(original, CMP_METHOD_GENERAL, 0x5A21, 0x6000);
  v.insert(v.end(), body.begin(), body.end());
  return v;
}

std::vector<uint8_t> pack_ops(const std::vector<lz_op>& ops, const lz_forcing& forcing) {
  std::vector<uint8_t> original = expand(ops), body;
  cmp_encode_lz_ops(original.data(), ops, forcing, &body);
  return with_header(original, body);
}

namespace {

known_case from_ops(const std::string& name, const std::vector<lz_op>& ops, const lz_forcing& forcing = {}) {
  return {name, expand(ops), pack_ops(ops, forcing)};
}

known_case from_packer(const std::string& name, const std::vector<uint8_t>& in) {
  std::vector<uint8_t> out;
  cmp_encode_method(in.data(), in.size(), CMP_METHOD_GENERAL, 0x5A21, 0x6000, &out);
  return {name, in, out};
}

}  // namespace

std::vector<known_case> known_cases(const std::string& package_dir) {
  std::vector<known_case> k;
  k.push_back(from_packer("lz_empty", {}));
  // One literal: a main code of one symbol, which takes no bits; no
  // distance code.
  k.push_back(from_ops("lz_one_byte", {literal('A')}));
  // Two literals, each a 1-bit code: the shortest codes.
  {
    std::vector<lz_op> ops;
    for (int i = 0; i < 40; i++)
      ops.push_back(literal(i % 3 ? 'x' : 'y'));
    k.push_back(from_ops("lz_one_bit_codes", ops));
  }
  // Literals only, all 256 byte values.
  {
    std::vector<lz_op> ops;
    for (int i = 0; i < 600; i++)
      ops.push_back(literal((uint8_t)(i * 37 + (i >> 3))));
    k.push_back(from_ops("lz_literals", ops));
  }
  // Distance 1 overlapping itself, and the longest match.
  k.push_back(from_ops("lz_overlap", {literal('a'), literal('b'), match(300, 1), match(77, 2)}));
  k.push_back(from_ops("lz_longest_match", {literal('z'), match(LZ_MAX_MATCH, 1), match(LZ_MAX_MATCH, 1)}));
  // The farthest distance: a match 65,536 bytes back, across the ring's
  // wrap, to 300 bytes unlike the rest.
  {
    std::vector<lz_op> ops;
    auto noise = cmptest::random_bytes(300, 4);
    for (uint8_t b : noise)
      ops.push_back(literal(b));
    for (int i = 0; i < 256; i++)
      ops.push_back(literal((uint8_t)i));
    uint32_t at = (uint32_t)ops.size();
    while (at < LZ_WINDOW) {
      uint16_t len = (uint16_t)std::min<uint32_t>(LZ_MAX_MATCH, LZ_WINDOW - at);
      if (len < LZ_MIN_MATCH)
        break;
      ops.push_back(match(len, 256));
      at += len;
    }
    while (at++ < LZ_WINDOW)
      ops.push_back(literal(7));
    ops.push_back(match(300, LZ_WINDOW));
    ops.push_back(match(LZ_MIN_MATCH, LZ_WINDOW - 1));
    ops.push_back(literal(0));
    k.push_back(from_ops("lz_farthest", ops));
  }
  // Each repeat distance, the initial ones and ones left by matches.
  k.push_back(from_ops("lz_repeats",
                       {literal('p'), literal('q'), literal('r'), literal('s'), literal('t'), rep(2, 3), rep(1, 2),
                        rep(0, 4), match(5, 9), rep(2, 6), rep(1, 3), match(3, 17), rep(2, 2), rep(0, 8)}));
  // Two blocks, each with its own tables.
  {
    std::vector<lz_op> ops;
    for (int i = 0; i < 300; i++)
      ops.push_back(literal((uint8_t)('a' + i % 7)));
    size_t second = ops.size();
    for (int i = 0; i < 300; i++)
      ops.push_back(i % 5 ? literal((uint8_t)(0xC0 + i % 11)) : match((uint16_t)(2 + i % 9), (uint32_t)(1 + i % 40)));
    lz_forcing f;
    f.block_starts = {0, second};
    k.push_back(from_ops("lz_two_blocks", ops, f));
  }
  // Codes of the longest length, 12 bits: symbol counts of the Fibonacci
  // numbers make a code one bit longer per symbol.
  {
    std::vector<lz_op> ops;
    uint32_t a = 1, b = 1;
    for (int s = 0; s < 14; s++) {
      for (uint32_t i = 0; i < a; i++)
        ops.push_back(literal((uint8_t)('A' + s)));
      uint32_t c = a + b;
      a = b;
      b = c;
    }
    for (size_t i = 0; i + 1 < ops.size(); i += 2)
      std::swap(ops[i], ops[ops.size() - 1 - i]);
    k.push_back(from_ops("lz_code_bits_12", ops));
  }
  // What the packer makes of a text and of a sound.
  {
    std::string line = "Choose a sound for the event. Press F1 for help.\r\n";
    std::vector<uint8_t> text;
    for (int i = 0; i < 6; i++)
      text.insert(text.end(), line.begin(), line.end());
    k.push_back(from_packer("lz_packed_text", text));
  }
  auto help = cmptest::read_file(package_dir + "/VELMORA.HLP");
  help.resize(6000);
  k.push_back(from_packer("lz_packed_help", help));
  auto buzzer = cmptest::read_file(package_dir + "/BUZZER.WAV");
  buzzer.resize(5000);
  k.push_back(from_packer("lz_packed_sound", buzzer));
  return k;
}

}  // namespace lztest
