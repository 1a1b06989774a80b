// Inputs of every shape the packer must scale on (zeros, a short pattern
// repeated, text, noise, sound of each layout), made to any size from a
// fixed seed: for the round trips of tests/cmp and, through make_shape,
// for bench/pack_speed.sh.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

namespace cmptest {

struct shape {
  const char* name;
  int channels, bits;  // a sound's layout; 0 for the others
};
extern const shape SHAPES[];
extern const int SHAPE_COUNT;

// size bytes of the shape (a sound: a RIFF WAVE file of that size, as
// many whole frames as fit and zeros after its data chunk).
std::vector<uint8_t> make_shape(const shape& s, size_t size);

}  // namespace cmptest
