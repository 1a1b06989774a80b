// command_tail: the arguments DOS hands a program in its PSP.
#include "raw.h"
#include "runtime.h"
#include "services.h"

namespace dos {

namespace {
char tail_copy[MAX_TAIL + 1];
}  // namespace

const char* command_tail() {
  uint8_t count = 0;
  raw::far_read(raw::own_segment(), PSP_TAIL, &count, 1);
  if (count > MAX_TAIL)
    count = MAX_TAIL;
  raw::far_read(raw::own_segment(), PSP_TAIL + 1, tail_copy, count);
  tail_copy[count] = 0;
  for (char* p = tail_copy; *p != 0; ++p)
    if (*p == '\r')
      *p = 0;
  return tail_copy;
}

}  // namespace dos
