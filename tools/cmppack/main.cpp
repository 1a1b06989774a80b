// cmppack: the host packer for .CMP files.
//   cmppack pack [-m METHOD] [-g BYTES] INPUT OUTPUT
//                                compress with the method that installs
//                                fastest on a 386 from a floppy (or the one
//                                named: stored, general, audio), keep the date;
//                                -g: the fastest coding of at most BYTES, as
//                                long as some coding reaches that size goal
//                                (0: no goal)
//   cmppack test [--fields] FILE check a .CMP: decodes it, checks length and the check sums;
//                                --fields: length=N method=NAME check=X, for scripts
//   cmppack unpack FILE OUTPUT   expand, with the decoder EXPLODE.EXE uses
//   cmppack facts                the format's and the reference PCs' figures, a
//                                NAME VALUE... line each, for scripts and pages
// Outputs are written to a temporary file and renamed, so a failure never
// leaves a half-written OUTPUT.
#include <sys/stat.h>
#include <utime.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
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
    case CMP_BAD_CHECK:
      return "check mismatch";
    case CMP_READ_FAILED:
      return "read error";
    case CMP_WRITE_FAILED:
      return "write error";
  }
  return "unknown error";
}

const char* method_name(uint8_t m) {
  const char* name = cmp_method_name(m);
  return name ? name : "?";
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
  *got = static_cast<uint16_t>(n);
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

// method: -1 for the packer's choice; goal: bytes of the .CMP, 0 for none.
int do_pack(const std::string& in, const std::string& out, int method, uint64_t goal) {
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
  if (data.size() > CMP_MAX_LENGTH)
    return fail(in, "too large for a .CMP (16 MB or more)");
  bool met = true;
  if (method < 0
          ? !cmp_encode_best(data.data(), data.size(), date, time, &packed, &cost, goal, &met)
          : !cmp_encode_method(data.data(), data.size(), static_cast<uint8_t>(method), date, time, &packed, &cost))
    return fail(in, "the method cannot take this file");
  if (method >= 0 && goal != 0 && packed.size() > goal)
    met = false;
  cmp_header h{};
  if (cmp_parse_header(packed.data(), &h) != CMP_OK)
    return fail(in, "the packer made no .CMP header");
  temp_output t;
  if (!t.open(out, &why))
    return fail(out, why);
  if (std::fwrite(packed.data(), 1, packed.size(), t.f) != packed.size())
    return fail(out, "write error");
  if (!t.commit(&why))
    return fail(out, why);
  std::printf("%s: %zu -> %zu bytes (%s", in.c_str(), data.size(), packed.size(), method_name(h.method));
  if (cost != CMP_COST_UNKNOWN)
    std::printf(", estimate %llu instructions to expand, %.3f s on a 386 from a floppy",
                static_cast<unsigned long long>(cost), cmp_modelled_seconds(packed.size(), cost));
  std::printf(")\n");
  // The goal is the caller's wish, not a fault of the input: say so, pack all the same.
  if (!met)
    std::printf("%s: the size goal of %llu bytes is out of reach: %zu bytes\n", in.c_str(),
                static_cast<unsigned long long>(goal), packed.size());
  return 0;
}

// How test reports a good file: for a person, or a line of NAME=VALUE
// fields for the scripts that read it.
enum class report { TEXT, FIELDS };

int do_unpack(const std::string& in, const std::string* out, report how = report::TEXT) {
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
  static cmp_decoder decoder;
  cmp_result r = cmp_decode(decoder, source, sink, &h);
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
  } else if (how == report::FIELDS) {
    std::printf("length=%u method=%s check=%08X%08X\n", (unsigned)h.length, method_name(h.method),
                (unsigned)h.check.sum2, (unsigned)h.check.sum1);
  } else {
    std::printf("%s: ok, %u bytes, %s, check %08X%08X\n", in.c_str(), (unsigned)h.length, method_name(h.method),
                (unsigned)h.check.sum2, (unsigned)h.check.sum1);
  }
  return 0;
}

// The format's and the reference PCs' figures, a NAME VALUE... line each,
// for the scripts and pages that need them: they read them here rather
// than keep copies.
int print_facts() {
  std::printf("format_version %u\n", unsigned(CMP_VERSION));
  std::printf("header_bytes %u\n", unsigned(CMP_HEADER_SIZE));
  std::printf("checked_header_bytes %u\n", unsigned(CMP_CHECKED_HEADER));
  std::printf("length_at %u\n", unsigned(CMP_LENGTH_AT));
  std::printf("max_length %lu\n", (unsigned long)CMP_MAX_LENGTH);
  std::printf("window_bytes %lu\n", (unsigned long)CMP_WINDOW_BYTES);
  std::printf("floppy_bytes_per_s %lu\n", (unsigned long)FLOPPY_BYTES_PER_S);
  for (const reference_pc& pc : REFERENCE_PCS)
    std::printf("pc %s %lu %lu %.3f\n", pc.name, (unsigned long)pc.instructions_per_s,
                (unsigned long)pc.disk_bytes_per_s, pc.directory_ms / 1000.0);
  std::printf("byte_worth %.3f\n", CMP_BYTE_WORTH);
  return 0;
}

// The methods' names from the table of cmp/methods.h.
void print_usage(FILE* to) {
  std::fputs("usage: cmppack pack [-m ", to);
  for (uint8_t m = 0; m < CMP_METHOD_COUNT; m++)
    std::fprintf(to, "%s%s", m == 0 ? "" : "|", method_name(m));
  std::fputs(
      "] [-g BYTES] INPUT OUTPUT\n"
      "       cmppack test [--fields] FILE\n"
      "       cmppack facts\n"
      "       cmppack unpack FILE OUTPUT\n",
      to);
}

int usage() {
  print_usage(stderr);
  return 2;
}

int usage_after(const char* what, const char* word) {
  std::fprintf(stderr, "cmppack: %s %s\n", what, word);
  return usage();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2)
    return usage();
  // --help anywhere, before any file is touched (cmppack test --help too).
  for (int i = 1; i < argc; i++) {
    if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
      print_usage(stdout);
      return 0;
    }
  }
  const std::string cmd = argv[1];
  if (cmd == "pack") {
    int method = -1;
    uint64_t goal = 0;
    int i = 2;
    for (; i + 1 < argc && argv[i][0] == '-'; i += 2) {
      const std::string option = argv[i];
      if (option == "-m") {
        method = cmp_method_number(argv[i + 1]);
        if (method < 0)
          return usage_after("unknown method", argv[i + 1]);
      } else if (option == "-g") {
        char* end = nullptr;
        goal = std::strtoull(argv[i + 1], &end, 10);
        if (argv[i + 1][0] < '0' || argv[i + 1][0] > '9' || *end != 0)
          return usage_after("not a size in bytes:", argv[i + 1]);
      } else {
        return usage_after("unknown option", argv[i]);
      }
    }
    if (i < argc && argv[i][0] == '-' && argv[i][1] != 0)
      return usage_after("unknown option", argv[i]);
    if (argc - i != 2)
      return usage();
    return do_pack(argv[i], argv[i + 1], method, goal);
  }
  if (cmd == "test" && argc == 4 && std::strcmp(argv[2], "--fields") == 0)
    return do_unpack(argv[3], nullptr, report::FIELDS);
  for (int i = 2; i < argc && (cmd == "test" || cmd == "unpack"); i++)
    if (argv[i][0] == '-' && argv[i][1] != 0)
      return usage_after("unknown option", argv[i]);
  if (cmd == "test" && argc == 3)
    return do_unpack(argv[2], nullptr);
  if (cmd == "facts" && argc == 2)
    return print_facts();
  if (cmd == "unpack" && argc == 4) {
    std::string out = argv[3];
    return do_unpack(argv[2], &out);
  }
  if (cmd[0] == '-')
    return usage_after("unknown option", argv[1]);
  return usage();
}
