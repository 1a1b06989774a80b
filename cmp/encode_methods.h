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
// modelled time among the codings it tries, a byte read weighed at `weight`
// times CMP_BYTE_WORTH instructions (1: the time of
// cmp_time_units; more packs smaller at more decoding work), and *estimate
// its cost model's count of the instructions EXPLODE spends decoding it
// (CMP_COST_UNKNOWN if it has none, which keeps the method from being
// chosen).
#define CMP_ENCODER_DECLARATION(NAME, NUMBER, SUFFIX, TEXT, WINDOW)                                    \
  bool cmp_encode_##SUFFIX(const uint8_t* data, size_t size, double weight, std::vector<uint8_t>* out, \
                           uint64_t* estimate);
CMP_METHODS(CMP_ENCODER_DECLARATION)
#undef CMP_ENCODER_DECLARATION

// The stored method's cost model, for a file of size bytes.
uint64_t cmp_stored_estimate(size_t size);
