// The DOS calls of svc_raw.h, in the style of dos/raw_dos.cpp: every
// register an interrupt uses is an operand or a clobber, and the carry flag
// comes back as an output and through raw::result (dos/raw_call.h).
#include "svc_raw.h"

#include "dos/raw_call.h"

using raw::offset_of;

namespace svc_raw {

uint8_t current_drive() {
  uint16_t ax = 0x1900;
  asm volatile("int $0x21" : "+a"(ax) : : "memory", "cc");
  return uint8_t(ax);
}

uint16_t current_dir(uint8_t drive, char* buffer) {
  uint16_t ax = 0x4700;
  bool carry;
  // Preset carry so that a DOS that does not know 47h shows as a failure.
  asm volatile("stc; int $0x21"
               : "+a"(ax), "=@ccc"(carry)
               : "d"(uint16_t(drive)), "S"(offset_of(buffer))
               : "memory");
  if (carry)
    buffer[0] = 0;
  return raw::result(carry, ax);
}

}  // namespace svc_raw
