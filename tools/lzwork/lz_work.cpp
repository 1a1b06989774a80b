// Packs each file with the general method into OUTPUT_DIR/NAME.CMP and
// prints what the decoder will do with it, for bench/lz_fit.py:
//   [LZ_BYTE_WORTH=N] lz_work OUTPUT_DIR FILE...
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include <iterator>
#include <vector>

#include "cmp/cmp_format.h"
#include "cmp/encode.h"
#include "cmp/encode_lz.h"

namespace {

std::vector<uint8_t> read_file(const char* path) {
  std::ifstream f(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

// The general method's body behind the header that promises original.
std::vector<uint8_t> with_header(const std::vector<uint8_t>& original, const std::vector<uint8_t>& body) {
  cmp_header h{CMP_VERSION, CMP_METHOD_GENERAL, static_cast<uint32_t>(original.size()), 0, 0, WORD_SUMS_INIT};
  h.check = cmp_check_of(h, original.data(), static_cast<uint32_t>(original.size()));
  std::vector<uint8_t> v(CMP_HEADER_SIZE);
  cmp_write_header(h, v.data());
  v.insert(v.end(), body.begin(), body.end());
  return v;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: lz_work OUTPUT_DIR FILE...   (LZ_BYTE_WORTH: instructions a byte is worth)\n");
    return 2;
  }
  const char* worth = std::getenv("LZ_BYTE_WORTH");
  std::printf("file blocks entries lengths literals matches copied input estimate\n");
  for (int i = 2; i < argc; i++) {
    auto data = read_file(argv[i]);
    std::vector<uint8_t> body;
    lz_work w;
    uint64_t estimate = worth ? cmp_encode_lz_weighted(data.data(), data.size(), &body, &w, std::atof(worth))
                              : cmp_encode_lz_work(data.data(), data.size(), &body, &w);
    auto packed = with_header(data, body);
    std::string name = argv[i];
    name = name.substr(name.find_last_of('/') + 1);
    std::ofstream f(std::string(argv[1]) + "/" + name + ".CMP", std::ios::binary);
    f.write(reinterpret_cast<const char*>(packed.data()), (std::streamsize)packed.size());
    std::printf("%s %llu %llu %llu %llu %llu %llu %llu %llu\n", name.c_str(), (unsigned long long)w.blocks,
                (unsigned long long)w.entries, (unsigned long long)w.lengths, (unsigned long long)w.literals,
                (unsigned long long)w.matches, (unsigned long long)w.copied, (unsigned long long)w.input,
                (unsigned long long)estimate);
  }
  return 0;
}
