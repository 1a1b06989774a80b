// make_shape SHAPE BYTES OUTPUT: writes BYTES bytes of one of the shapes of
// tools/shapes/shapes.h (bench/pack_speed.sh measures the packer on them);
// make_shape --list prints their names.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "tools/shapes/shapes.h"

int main(int argc, char** argv) {
  using namespace cmptest;
  if (argc == 2 && std::strcmp(argv[1], "--list") == 0) {
    for (int i = 0; i < SHAPE_COUNT; i++)
      std::printf("%s\n", SHAPES[i].name);
    return 0;
  }
  if (argc != 4) {
    std::fprintf(stderr, "usage: make_shape SHAPE BYTES OUTPUT | make_shape --list\n");
    return 2;
  }
  for (int i = 0; i < SHAPE_COUNT; i++) {
    if (std::strcmp(argv[1], SHAPES[i].name) != 0)
      continue;
    std::vector<uint8_t> v = make_shape(SHAPES[i], std::strtoull(argv[2], nullptr, 10));
    FILE* f = std::fopen(argv[3], "wb");
    if (!f || std::fwrite(v.data(), 1, v.size(), f) != v.size() || std::fclose(f) != 0) {
      std::perror(argv[3]);
      return 1;
    }
    return 0;
  }
  std::fprintf(stderr, "make_shape: no shape %s (make_shape --list)\n", argv[1]);
  return 2;
}
