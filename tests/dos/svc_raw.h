// DOS calls the test programs need beyond the runtime's own (raw.h):
// where the current drive and directory are. DOS build only (svc_raw.cpp).
#pragma once
#include <stdint.h>

namespace svc_raw {

constexpr uint16_t DIR_SIZE = 64;  // 47h writes at most 64 bytes

// INT 21h AH=19h: the current drive, 0 = A:.
uint8_t current_drive();

// INT 21h AH=47h: the current directory of a drive (0 = the current one,
// 1 = A:) into DIR_SIZE bytes, without drive and leading backslash. 0 or the
// DOS error code (15: no such drive).
uint16_t current_dir(uint8_t drive, char* buffer);

}  // namespace svc_raw
