// The 12-bit probabilities of a one that the range-coded methods' models
// use (cmp/model_lz.h, cmp/model_pcm.h) and their coder works with.
#pragma once

constexpr int PROB_BITS = 12;
constexpr int PROB_ONE = 1 << PROB_BITS;
