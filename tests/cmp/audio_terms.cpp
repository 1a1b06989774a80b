// For fitting the audio encoder's cost model: packs each sound given with
// the encoder left free and forced into other kinds of work, writes each
// .CMP to DIR, and prints per file its path and the work it makes the
// decoder do (cmp/encode_audio.h's audio_work, in that order).
// tests/cmp/fit_audio_cost.py runs it, counts each file's instructions with
// bench/count_decode.sh and fits the constants.
//
//   audio_terms DIR FILE.WAV...
#include <cstdio>
#include <fstream>
#include <string>

#include "cmp/crc32.h"
#include "cmp/encode.h"
#include "cmp/encode_audio.h"
#include "tests/cmp/cmp_test_util.h"

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: audio_terms DIR FILE.WAV...\n");
    return 2;
  }
  struct variant {
    const char* name;
    audio_force force;
  };
  variant variants[6];
  variants[0].name = "free";
  variants[1].name = "fixed";
  variants[1].force.lpc = 0;
  variants[2].name = "lpc12";
  variants[2].force.lpc = 1, variants[2].force.order = 12;
  variants[3].name = "small";
  variants[3].force.block_log = 7, variants[3].force.part_log = 4;
  variants[4].name = "lpc3";
  variants[4].force.lpc = 1, variants[4].force.order = 3;
  variants[5].name = "raw";
  variants[5].force.raw = 0;
  std::printf("file");
  for (int i = 0; i < AUDIO_WORK_KINDS; i++)
    std::printf(" %s", AUDIO_WORK_NAMES[i]);
  std::printf("\n");
  for (int a = 2; a < argc; a++) {
    std::vector<uint8_t> in = cmptest::read_file(argv[a]);
    std::string base = argv[a];
    base = base.substr(base.find_last_of('/') + 1);
    base = base.substr(0, base.find('.'));
    for (const auto& v : variants) {
      std::vector<uint8_t> out = cmptest::header_for(in, CMP_METHOD_AUDIO);
      audio_cost cost{};
      if (!audio_encode(in.data(), in.size(), v.force, &out, &cost))
        break;
      std::string path = std::string(argv[1]) + "/" + base + "_" + v.name + ".CMP";
      std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(out.data()), (long)out.size());
      std::printf("%s", path.c_str());
      for (int i = 0; i < AUDIO_WORK_KINDS; i++)
        std::printf(" %.0f", cost.work[i]);
      std::printf("\n");
    }
  }
  return 0;
}
