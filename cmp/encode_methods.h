// Host-only: the methods' encoders, each appending its data (everything
// after the 20-byte header) to *out. Dispatched by cmp_encode_method.
#pragma once
#include <stdint.h>

#include <cstddef>
#include <vector>

// The smallest coding tried whose decoding EXPLODE would spend at most
// budget instructions on (the smallest of all if none is); returns the
// estimate of those instructions.
uint64_t cmp_encode_lz(const uint8_t* data, size_t size, uint64_t budget, std::vector<uint8_t>* out);
// Codes the given symbols as they are, after the two parameter bytes (lc |
// lp << 4, pb | rate << 4): tests make streams with it that no encoder would. data is
// the output the symbols stand for, as far as they are sound.
struct lz_op;
void cmp_encode_lz_ops(const uint8_t* data, const std::vector<lz_op>& ops, uint8_t lclp, uint8_t pb_rate,
                       std::vector<uint8_t>* out);
// false if the audio method cannot take the input (not a WAV it knows);
// otherwise appends the method's data, chosen for the least modelled
// install time, and *cost gets its estimate of the decoder's instructions.
bool cmp_encode_audio(const uint8_t* data, size_t size, std::vector<uint8_t>* out, uint64_t* cost);
