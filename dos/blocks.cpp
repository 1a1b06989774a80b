// Memory blocks outside the program's own segment, for buffers that do not
// fit it. DOS and the host tests alike.
#include "dos/raw.h"
#include "dos/services.h"

namespace dos {

int allocate_block(uint16_t paragraphs, uint16_t* segment) {
  *segment = 0;
  return raw::allocate(paragraphs, segment) == 0 ? 0 : -1;
}

void release_block(uint16_t segment) { raw::release(segment); }

bool memory_free(uint16_t paragraphs) {
  uint16_t largest = 0;
  return raw::largest_block(&largest) != 0 || largest >= paragraphs;
}

}  // namespace dos
