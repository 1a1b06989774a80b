// change_directory: the directory test of the installer's dialogue.
#include "raw.h"
#include "services.h"

namespace dos {

int change_directory(const char* path) {
  // MS-DOS versions differ on an empty name; it never names a directory.
  if (path[0] == 0)
    return -1;
  return raw::change_dir(path) == 0 ? 0 : -1;
}

}  // namespace dos
