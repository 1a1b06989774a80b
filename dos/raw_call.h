// What every inline-assembly DOS call needs: the offset of a pointer into
// the program's one segment, and the one turn of carry and AX into a DOS
// error code. For raw_dos.cpp and the test programs' own raw calls.
#pragma once
#include <stdint.h>

namespace raw {

// DS = ES = SS = CS: a near pointer is the offset DOS takes in DX, SI or DI.
inline uint16_t offset_of(const void* p) { return uint16_t(reinterpret_cast<uintptr_t>(p)); }

// Carry set: AX holds the DOS error code; a DOS that leaves AX 0 still failed.
inline uint16_t result(bool carry, uint16_t ax) { return carry ? (ax != 0 ? ax : 0xFFFF) : 0; }

}  // namespace raw
