// General-method streams for the tests and the known-answer files: symbols
// written as given, behind a header that promises their expansion.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "cmp/encode_lz.h"

namespace lztest {

lz_op literal(uint8_t b);
lz_op match(uint16_t len, uint32_t dist);
lz_op rep(uint8_t index, uint16_t len);
// The ops' expansion, as far as they are sound (a match before the first
// byte copies zeros).
std::vector<uint8_t> expand(const std::vector<lz_op>& ops);
// A .CMP of the general method: the header for original, then body.
std::vector<uint8_t> with_header(const std::vector<uint8_t>& original, const std::vector<uint8_t>& body);
// The ops coded as they are, behind the header of their expansion.
std::vector<uint8_t> pack_ops(const std::vector<lz_op>& ops, const lz_forcing& forcing = {});

// The known-answer files of tests/cmp/known/: each mode and limit of the
// method, made by make_lz_known (which writes them) from these inputs.
struct known_case {
  std::string name;
  std::vector<uint8_t> original;
  std::vector<uint8_t> packed;
};
std::vector<known_case> known_cases(const std::string& package_dir);

}  // namespace lztest
