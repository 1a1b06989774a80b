// handle_is_device: whether a handle is a character device, for the
// console input and output services.
#include "raw.h"
#include "runtime.h"

namespace dos {

bool handle_is_device(uint16_t handle, uint8_t* cache) {
  if (*cache == 0) {
    uint16_t info = 0;
    *cache = raw::device_info(handle, &info) == 0 && (info & raw::DEVICE_INFO_IS_DEVICE) ? 2 : 1;
  }
  return *cache == 2;
}

}  // namespace dos
