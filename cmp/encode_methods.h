// Host-only: the methods' encoders, one per row of cmp/methods.h, each
// appending its data (everything after the header) to *out. Dispatched by
// cmp_encode_method from its table.
#pragma once
#include <stdint.h>

#include <cstddef>
#include <vector>

#include "cmp/encode.h"
#include "cmp/methods.h"

// cmp_encode_<suffix>: false if the method cannot take the input (audio for
// a file that is not a WAV it knows); otherwise the method's data of least
// modelled time (cmp_time_units) among the codings it tries, and *estimate
// its cost model's count of the instructions EXPLODE spends decoding it
// (CMP_COST_UNKNOWN if it has none, which keeps the method from being
// chosen).
#define CMP_ENCODER_DECLARATION(NAME, NUMBER, SUFFIX, TEXT) \
  bool cmp_encode_##SUFFIX(const uint8_t* data, size_t size, std::vector<uint8_t>* out, uint64_t* estimate);
CMP_METHODS(CMP_ENCODER_DECLARATION)
#undef CMP_ENCODER_DECLARATION

// The stored method's cost model, for a file of size bytes.
uint64_t cmp_stored_estimate(size_t size);

// Codes the given symbols as they are, after the two parameter bytes (lc |
// lp << 4, pb | rate << 4): tests make streams with it that no encoder would. data is
// the output the symbols stand for, as far as they are sound.
struct lz_op;
void cmp_encode_lz_ops(const uint8_t* data, const std::vector<lz_op>& ops, uint8_t lclp, uint8_t pb_rate,
                       std::vector<uint8_t>* out);
