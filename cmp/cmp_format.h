// The .CMP file header: constants and the 20-byte header, read and written.
// Used by the DOS unpacker EXPLODE.EXE and by the host tools alike.
#pragma once
#include <stdint.h>

enum cmp_result {
  CMP_OK = 0,
  CMP_NOT_CMP,
  CMP_BAD_VERSION,
  CMP_BAD_METHOD,
  CMP_TRUNCATED,
  CMP_CORRUPT,
  CMP_BAD_LENGTH,
  CMP_BAD_CRC,
  CMP_READ_FAILED,
  CMP_WRITE_FAILED
};

const uint8_t CMP_SIGNATURE[4] = {'C', 'M', 'P', 0x1A};  // ^Z stops TYPE
const uint8_t CMP_VERSION = 2;                           // version 1 (context mixing) is not read any more
const uint16_t CMP_HEADER_SIZE = 20;

enum cmp_method : uint8_t {
  CMP_METHOD_STORED = 0,
  CMP_METHOD_GENERAL = 1,  // LZ77 + adaptive binary range coder, any data
  CMP_METHOD_AUDIO = 2,    // RIFF PCM: per-block linear prediction, adaptive Rice-like residuals
  CMP_METHOD_COUNT = 3
};

struct cmp_header {
  uint8_t version;
  uint8_t method;
  uint32_t length;    // bytes of the original file
  uint32_t crc32;     // CRC-32 (IEEE, reflected) of the original bytes
  uint16_t dos_time;  // FAT time word: hour<<11 | minute<<5 | second/2
  uint16_t dos_date;  // FAT date word: (year-1980)<<9 | month<<5 | day
};

// Checks signature, version and method, in that order, and fills *h.
cmp_result cmp_parse_header(const uint8_t bytes[CMP_HEADER_SIZE], cmp_header* h);
void cmp_write_header(const cmp_header& h, uint8_t bytes[CMP_HEADER_SIZE]);

inline uint32_t cmp_get32(const uint8_t* p) {
  return (uint32_t)p[0] | (uint32_t)p[1] << 8 | (uint32_t)p[2] << 16 | (uint32_t)p[3] << 24;
}
inline uint16_t cmp_get16(const uint8_t* p) { return (uint16_t)(p[0] | p[1] << 8); }
inline void cmp_put32(uint8_t* p, uint32_t v) {
  p[0] = (uint8_t)v;
  p[1] = (uint8_t)(v >> 8);
  p[2] = (uint8_t)(v >> 16);
  p[3] = (uint8_t)(v >> 24);
}
inline void cmp_put16(uint8_t* p, uint16_t v) {
  p[0] = (uint8_t)v;
  p[1] = (uint8_t)(v >> 8);
}
