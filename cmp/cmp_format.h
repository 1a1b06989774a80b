// The .CMP file header: constants and the 18-byte header, read and written.
// Used by the DOS unpacker EXPLODE.EXE and by the host tools alike.
#pragma once
#include <stdint.h>

#include "cmp/methods.h"
#include "cmp/word_sums.h"

enum cmp_result : uint8_t {
  CMP_OK = 0,
  CMP_NOT_CMP,
  CMP_BAD_VERSION,
  CMP_BAD_METHOD,
  CMP_TRUNCATED,
  CMP_CORRUPT,
  CMP_BAD_LENGTH,
  CMP_BAD_CHECK,
  CMP_READ_FAILED,
  CMP_WRITE_FAILED
};

constexpr uint8_t CMP_SIGNATURE[2] = {'C', 'M'};
constexpr uint16_t CMP_SIGNATURE_SIZE = 2;
// The version shares its byte with the method, high nibble: the files of
// versions 1 and 2 began "CMP" ^Z, so their third byte 'P' reads as
// version 5 and they are refused as another version, never misread. No
// version may be 5 for that reason.
constexpr uint8_t CMP_VERSION = 6;  // 6: the 64-bit word sums over header and bytes, in place of Fletcher-32
static_assert(CMP_VERSION != 'P' >> 4, "version 5 is how the files of versions 1 and 2 read");
constexpr uint16_t CMP_HEADER_SIZE = 18;
// The check covers the header's fields before it (signature, version and
// method, length, time, date): a damaged date is damage too.
constexpr uint16_t CMP_CHECKED_HEADER = 10;
// Where the 3-byte length stands in the header.
constexpr uint16_t CMP_LENGTH_AT = 3;
// The length field's 3 bytes: a file of 16 MB or more does not fit (a
// floppy holds 1.44 MB).
constexpr uint32_t CMP_MAX_LENGTH = 0xFFFFFFu;
// The farthest a match of the general method reaches back, and so the most
// of its past output a decoder keeps: 64 KB, the block that 16-bit offsets
// address (dos/far_block.h) and wrap in by themselves.
constexpr uint32_t CMP_WINDOW_BYTES = 0x10000;

#define CMP_METHOD_ENUM(NAME, NUMBER, SUFFIX, TEXT, WINDOW) CMP_METHOD_##NAME = NUMBER,
enum cmp_method : uint8_t { CMP_METHODS(CMP_METHOD_ENUM) };
#undef CMP_METHOD_ENUM
#define CMP_METHOD_ONE(NAME, NUMBER, SUFFIX, TEXT, WINDOW) +1
constexpr uint8_t CMP_METHOD_COUNT = 0 CMP_METHODS(CMP_METHOD_ONE);
#undef CMP_METHOD_ONE
// The nibble holds 16 methods at most.
static_assert(CMP_METHOD_COUNT <= 16, "the method is 4 bits of the header");

struct cmp_header {
  uint8_t version;
  uint8_t method;
  uint32_t length;    // bytes of the original file, at most CMP_MAX_LENGTH
  uint16_t dos_time;  // FAT time word: hour<<11 | minute<<5 | second/2
  uint16_t dos_date;  // FAT date word: (year-1980)<<9 | month<<5 | day
  word_sums check;    // over the header's first CMP_CHECKED_HEADER bytes, then the original bytes
};

// Checks signature, version and method, in that order, and fills *h.
cmp_result cmp_parse_header(const uint8_t bytes[CMP_HEADER_SIZE], cmp_header* h);
// The length is cut to its 3 bytes: callers refuse longer files first.
void cmp_write_header(const cmp_header& h, uint8_t bytes[CMP_HEADER_SIZE]);

// The check's sums of a header's checked fields, which the sums of the
// original bytes continue (CMP_CHECKED_HEADER is even, so the words run on).
inline word_sums cmp_check_start(const uint8_t bytes[CMP_HEADER_SIZE]) {
  word_sums s = WORD_SUMS_INIT;
  word_sums_update(&s, bytes, CMP_CHECKED_HEADER);
  return s;
}

// The check a file with h's other fields and these original bytes carries
// (for the encoder and the tests; the decoder takes it a chunk at a time).
word_sums cmp_check_of(const cmp_header& h, const uint8_t* data, uint32_t size);

inline uint32_t cmp_get24(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16;
}
inline uint32_t cmp_get32(const uint8_t* p) { return cmp_get24(p) | static_cast<uint32_t>(p[3]) << 24; }
inline uint16_t cmp_get16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }
inline void cmp_put16(uint8_t* p, uint16_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
}
inline void cmp_put24(uint8_t* p, uint32_t v) {
  cmp_put16(p, static_cast<uint16_t>(v));
  p[2] = static_cast<uint8_t>(v >> 16);
}
inline void cmp_put32(uint8_t* p, uint32_t v) {
  cmp_put24(p, v);
  p[3] = static_cast<uint8_t>(v >> 24);
}
