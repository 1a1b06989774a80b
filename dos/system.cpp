// change_directory and query_windows_mode.
#include "raw.h"
#include "services.h"

namespace dos {

int change_directory(const char* path) {
  // MS-DOS versions differ on an empty name; it never names a directory.
  if (path[0] == 0)
    return -1;
  return raw::change_dir(path) == 0 ? 0 : -1;
}

uint16_t query_windows_mode() { return raw::mux_1600(); }

}  // namespace dos
