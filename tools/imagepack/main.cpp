// imagepack: packs the loaded image of a DOS program linked by cmake/dos.ld
// for the expanding stub (dos/packed_stub.S), and seals the packed program
// for the stub's check.
//   imagepack LINKED.EXE OUT.s NAME
// OUT.s holds the packed stream in section .packed, the stub's message
// ("NAME is damaged" and CR LF) in section .stub_message, and, as absolute
// symbols, what cmake/dos_packed.ld lays the packed program out by: where
// the program starts, its start-up stack and the end of its image. The
// tool expands its own stream again and fails rather than write one that
// does not give back the image.
//   imagepack --seal PACKED.EXE
// sets the two words of the packed program's header that make the stub's
// check pass (tools/imagepack/check.h), in place.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "tools/imagepack/check.h"
#include "tools/imagepack/image_lz.h"

namespace {

constexpr size_t MZ_HEADER = 32;  // what dos.ld writes: two paragraphs, no relocations
constexpr unsigned IMAGE_BASE = 0x100;
constexpr unsigned PSP_RELATIVE = 0xFFF0;

unsigned word(const std::vector<uint8_t>& b, size_t at) { return b[at] | b[at + 1] << 8; }

bool read_file(const char* name, std::vector<uint8_t>* out) {
  FILE* f = std::fopen(name, "rb");
  if (!f)
    return false;
  uint8_t buffer[4096];
  size_t got;
  while ((got = std::fread(buffer, 1, sizeof buffer, f)) > 0)
    out->insert(out->end(), buffer, buffer + got);
  const bool ok = !std::ferror(f);
  std::fclose(f);
  return ok;
}

bool write_file(const std::string& name, const void* data, size_t size) {
  const std::string temp = name + ".tmp";
  FILE* f = std::fopen(temp.c_str(), "wb");
  return f && std::fwrite(data, 1, size, f) == size && std::fclose(f) == 0 &&
         std::rename(temp.c_str(), name.c_str()) == 0;
}

int seal(const char* name) {
  std::vector<uint8_t> exe;
  if (!read_file(name, &exe)) {
    std::fprintf(stderr, "imagepack: cannot read %s\n", name);
    return 1;
  }
  if (!imagecheck::seal(&exe)) {
    std::fprintf(stderr, "imagepack: %s is not a packed program of dos_packed.ld\n", name);
    return 1;
  }
  if (!write_file(name, exe.data(), exe.size())) {
    std::fprintf(stderr, "imagepack: cannot write %s\n", name);
    return 1;
  }
  return 0;
}

// The stub's message: printable ASCII only, as it goes into an .ascii line.
bool plain_name(const char* name) {
  if (*name == 0)
    return false;
  for (; *name != 0; ++name)
    if (*name < ' ' || *name > '~' || *name == '"' || *name == '\\')
      return false;
  return true;
}

const char USAGE[] = "usage: imagepack LINKED.EXE OUT.s NAME\n       imagepack --seal PACKED.EXE\n";

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::strcmp(argv[1], "--seal") == 0)
    return seal(argv[2]);
  for (int i = 1; i < argc; i++) {
    if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
      std::fputs(USAGE, stdout);
      return 0;
    }
    if (argv[i][0] == '-' && argv[i][1] != 0) {
      std::fprintf(stderr, "imagepack: unknown option %s\n%s", argv[i], USAGE);
      return 2;
    }
  }
  if (argc != 4 || !plain_name(argv[3])) {
    std::fputs(USAGE, stderr);
    return 2;
  }
  std::vector<uint8_t> exe;
  if (!read_file(argv[1], &exe)) {
    std::fprintf(stderr, "imagepack: cannot read %s\n", argv[1]);
    return 1;
  }
  // Only the layout dos.ld makes: CS = SS = the PSP, no relocations, the
  // file exactly as long as its header says.
  if (exe.size() <= MZ_HEADER || word(exe, 0) != 0x5A4D || word(exe, 6) != 0 || word(exe, 8) != 2 ||
      word(exe, 14) != PSP_RELATIVE || word(exe, 22) != PSP_RELATIVE ||
      (word(exe, 4) - 1) * 512 + (word(exe, 2) ? word(exe, 2) : 512) != exe.size()) {
    std::fprintf(stderr, "imagepack: %s is not a program laid out by dos.ld\n", argv[1]);
    return 1;
  }
  const std::vector<uint8_t> image(exe.begin() + MZ_HEADER, exe.end());
  const unsigned start = word(exe, 20), stack = word(exe, 16);
  const unsigned end = IMAGE_BASE + unsigned(image.size());
  if (end > 0xFFFF || start < IMAGE_BASE || start >= end) {
    std::fprintf(stderr, "imagepack: %s: entry or image out of its segment\n", argv[1]);
    return 1;
  }
  const imagelz::packed p = imagelz::pack(image);
  if (p.stream.empty()) {
    std::fprintf(stderr, "imagepack: %s: the packed stream does not expand to the image\n", argv[1]);
    return 1;
  }
  std::string s;
  char line[2048];  // the header lines hold a path
  const std::string message = std::string(argv[3]) + " is damaged";
  const int written =
      std::snprintf(line, sizeof line,
                    "# %s: %zu bytes of image in %zu, expanded in %llu instructions and one a word of the stub\n"
                    "  .globl __unpacked_start, __unpacked_stack, __unpacked_end, __packed_size, __calls_scan\n"
                    "  .globl __message_size\n"
                    "  .set __unpacked_start, 0x%04X\n  .set __unpacked_stack, 0x%04X\n"
                    "  .set __unpacked_end, 0x%04X\n  .set __packed_size, %zu\n  .set __calls_scan, %u\n"
                    "  .set __message_size, %zu\n"
                    "  .section .stub_message,\"a\"\n  .ascii \"%s\\r\\n\"\n"
                    "  .section .packed,\"a\"\n",
                    argv[1], image.size(), p.stream.size(), static_cast<unsigned long long>(p.instructions), start,
                    stack, end, p.stream.size(), p.calls_scan, message.size() + 2, message.c_str());
  if (written < 0 || size_t(written) >= sizeof line) {
    std::fprintf(stderr, "imagepack: %s: the name is too long for the output\n", argv[1]);
    return 1;
  }
  s += line;
  for (size_t i = 0; i < p.stream.size(); i += 16) {
    s += "  .byte ";
    for (size_t j = i; j < i + 16 && j < p.stream.size(); ++j) {
      std::snprintf(line, sizeof line, j == i ? "%u" : ",%u", p.stream[j]);
      s += line;
    }
    s += "\n";
  }
  if (!write_file(argv[2], s.data(), s.size())) {
    std::fprintf(stderr, "imagepack: cannot write %s\n", argv[2]);
    return 1;
  }
  std::printf("imagepack: %s: image %zu bytes, packed %zu, expansion %llu instructions and one a word of the stub\n",
              argv[1], image.size(), p.stream.size(), static_cast<unsigned long long>(p.instructions));
  return 0;
}
