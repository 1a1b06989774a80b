// Writes the general method's known-answer files into a folder and prints
// each one's name, expanded length and CRC-32, the rows of the table in
// cmp_lz_test.cpp. Run it again after a change of the header:
//   build/tests/cmp/make_lz_known package tests/cmp/known
#include <cstdio>
#include <fstream>

#include "cmp/crc32.h"
#include "tests/cmp/cmp_test_util.h"
#include "tests/cmp/lz_streams.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: make_lz_known PACKAGE_DIR OUTPUT_DIR\n");
    return 2;
  }
  for (const auto& k : lztest::known_cases(argv[1])) {
    std::ofstream f(std::string(argv[2]) + "/" + k.name + ".cmp", std::ios::binary);
    f.write(reinterpret_cast<const char*>(k.packed.data()), (std::streamsize)k.packed.size());
    if (!f)
      return 1;
    std::printf("      {\"%s\", %zu, 0x%08Xu},\n", k.name.c_str(), k.original.size(), cmptest::crc_of(k.original));
  }
  return 0;
}
