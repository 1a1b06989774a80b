// change_directory, query_windows_mode and what kind of thing a handle is.
#include "raw.h"
#include "runtime.h"
#include "services.h"

namespace dos {

int change_directory(const char* path) {
  // MS-DOS versions differ on an empty name; it never names a directory.
  if (path[0] == 0)
    return -1;
  return raw::change_dir(path) == 0 ? 0 : -1;
}

uint16_t query_windows_mode() { return raw::mux_1600(); }

bool handle_is_device(uint16_t handle, uint8_t* cache) {
  if (*cache == 0) {
    uint16_t info = 0;
    *cache = raw::device_info(handle, &info) == 0 && (info & raw::DEVICE_INFO_IS_DEVICE) ? 2 : 1;
  }
  return *cache == 2;
}

}  // namespace dos
