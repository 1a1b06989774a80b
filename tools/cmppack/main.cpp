// cmppack: the host packer for .CMP files.
//   cmppack pack [-m METHOD] INPUT OUTPUT
//                                compress with the smallest method that
//                                expands fast enough (or the one named:
//                                stored, general, audio), keep the date
//   cmppack test FILE            check a .CMP: decodes it, checks length and CRC
//   cmppack unpack FILE OUTPUT   expand, with the decoder EXPLODE.EXE uses
// Outputs are written to a temporary file and renamed, so a failure never
// leaves a half-written OUTPUT.
#include <sys/stat.h>
#include <utime.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "cmp/decode.h"
#include "cmp/encode.h"
#include "tools/cmppack/dos_time.h"

namespace {

const char* result_text(cmp_result r) {
  switch (r) {
    case CMP_OK:
      return "ok";
    case CMP_NOT_CMP:
      return "not a .CMP file";
    case CMP_BAD_VERSION:
      return "unsupported format version";
    case CMP_BAD_METHOD:
      return "unknown compression method";
    case CMP_TRUNCATED:
      return "truncated";
    case CMP_CORRUPT:
      return "corrupt data";
    case CMP_BAD_LENGTH:
      return "length does not match the header";
    case CMP_BAD_CRC:
      return "CRC mismatch";
    case CMP_READ_FAILED:
      return "read error";
    case CMP_WRITE_FAILED:
      return "write error";
  }
  return "unknown error";
}

const char* method_name(uint8_t m) {
  switch (m) {
    case CMP_METHOD_STORED:
      return "stored";
    case CMP_METHOD_GENERAL:
      return "general";
    case CMP_METHOD_AUDIO:
      return "audio";
  }
  return "?";
}

int fail(const std::string& file, const std::string& why) {
  std::fprintf(stderr, "cmppack: %s: %s\n", file.c_str(), why.c_str());
  return 1;
}

bool read_all(const std::string& path, std::vector<uint8_t>* data, std::string* why) {
  FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) {
    *why = std::strerror(errno);
    return false;
  }
  uint8_t buf[65536];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, f)) > 0)
    data->insert(data->end(), buf, buf + n);
  bool ok = !std::ferror(f);
  std::fclose(f);
  if (!ok)
    *why = "read error";
  return ok;
}

struct file_source {
  FILE* f;
};
int source_read(void* ctx, uint8_t* buf, uint16_t max, uint16_t* got) {
  FILE* f = static_cast<file_source*>(ctx)->f;
  size_t n = std::fread(buf, 1, max, f);
  *got = (uint16_t)n;
  return (n == 0 && std::ferror(f)) ? 1 : 0;
}
int sink_write(void* ctx, const uint8_t* buf, uint16_t count) {
  FILE* f = static_cast<FILE*>(ctx);
  if (!f)
    return 0;  // test: decode and discard
  return std::fwrite(buf, 1, count, f) == count ? 0 : 1;
}

// Writes through a temporary file beside OUTPUT, renamed on success.
struct temp_output {
  std::string final_path, temp_path;
  FILE* f = nullptr;
  bool open(const std::string& path, std::string* why) {
    final_path = path;
    temp_path = path + ".tmp-cmppack";
    f = std::fopen(temp_path.c_str(), "wb");
    if (!f)
      *why = std::strerror(errno);
    return f != nullptr;
  }
  bool commit(std::string* why) {
    bool ok = std::fflush(f) == 0 && !std::ferror(f);
    ok = std::fclose(f) == 0 && ok;
    f = nullptr;
    if (ok && std::rename(temp_path.c_str(), final_path.c_str()) != 0)
      ok = false;
    if (!ok) {
      *why = std::strerror(errno);
      std::remove(temp_path.c_str());
    }
    return ok;
  }
  ~temp_output() {
    if (f) {
      std::fclose(f);
      std::remove(temp_path.c_str());
    }
  }
};

int method_of(const std::string& name) {
  for (int m = 0; m < CMP_METHOD_COUNT; m++)
    if (name == method_name((uint8_t)m))
      return m;
  return -1;
}

// method: -1 for the packer's choice.
int do_pack(const std::string& in, const std::string& out, int method) {
  std::vector<uint8_t> data;
  std::string why;
  if (!read_all(in, &data, &why))
    return fail(in, why);
  struct stat sb;
  if (stat(in.c_str(), &sb) != 0)
    return fail(in, std::strerror(errno));
  uint16_t date, time;
  dos_time_from_unix(sb.st_mtime, &date, &time);
  std::vector<uint8_t> packed;
  uint64_t cost = CMP_COST_UNKNOWN;
  if (method < 0 ? !cmp_encode_best(data.data(), data.size(), date, time, &packed, &cost)
                 : !cmp_encode_method(data.data(), data.size(), (uint8_t)method, date, time, &packed, &cost))
    return fail(in, method < 0 || data.size() > 0xFFFFFFFFu ? "too large for a .CMP (4 GB or more)"
                                                            : "the method cannot take this file");
  temp_output t;
  if (!t.open(out, &why))
    return fail(out, why);
  if (std::fwrite(packed.data(), 1, packed.size(), t.f) != packed.size())
    return fail(out, "write error");
  if (!t.commit(&why))
    return fail(out, why);
  std::printf("%s: %zu -> %zu bytes (%s", in.c_str(), data.size(), packed.size(), method_name(packed[5]));
  if (cost != CMP_COST_UNKNOWN && !data.empty())
    std::printf(", about %llu instructions per byte to expand", (unsigned long long)(cost / data.size()));
  std::printf(")\n");
  return 0;
}

int do_unpack(const std::string& in, const std::string* out) {
  file_source src{std::fopen(in.c_str(), "rb")};
  if (!src.f)
    return fail(in, std::strerror(errno));
  temp_output t;
  std::string why;
  if (out && !t.open(*out, &why)) {
    std::fclose(src.f);
    return fail(*out, why);
  }
  cmp_source source{&src, source_read};
  cmp_sink sink{t.f, sink_write};
  cmp_header h{};
  cmp_result r = cmp_decode(source, sink, &h);
  std::fclose(src.f);
  if (r == CMP_WRITE_FAILED && out)
    return fail(*out, result_text(r));
  if (r != CMP_OK)
    return fail(in, result_text(r));
  if (out) {
    if (!t.commit(&why))
      return fail(*out, why);
    struct utimbuf times;
    times.actime = times.modtime = unix_from_dos_time(h.dos_date, h.dos_time);
    utime(out->c_str(), &times);
  } else {
    std::printf("%s: ok, %u bytes, %s, CRC %08X\n", in.c_str(), (unsigned)h.length, method_name(h.method),
                (unsigned)h.crc32);
  }
  return 0;
}

int usage() {
  std::fprintf(stderr,
               "usage: cmppack pack [-m stored|general|audio] INPUT OUTPUT\n"
               "       cmppack test FILE\n"
               "       cmppack unpack FILE OUTPUT\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2)
    return usage();
  std::string cmd = argv[1];
  if (cmd == "pack" && argc == 4)
    return do_pack(argv[2], argv[3], -1);
  if (cmd == "pack" && argc == 6 && std::string(argv[2]) == "-m") {
    int method = method_of(argv[3]);
    if (method < 0)
      return usage();
    return do_pack(argv[4], argv[5], method);
  }
  if (cmd == "test" && argc == 3)
    return do_unpack(argv[2], nullptr);
  if (cmd == "unpack" && argc == 4) {
    std::string out = argv[3];
    return do_unpack(argv[2], &out);
  }
  return usage();
}
