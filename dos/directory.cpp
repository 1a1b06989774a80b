// change_directory and current_directory: the directory test of the
// installer's dialogue, and the full name of the directory it made current.
#include "raw.h"
#include "services.h"

namespace dos {

int change_directory(const char* path) {
  // MS-DOS versions differ on an empty name; it never names a directory.
  if (path[0] == 0)
    return -1;
  return raw::change_dir(path) == 0 ? 0 : -1;
}

static_assert(FULL_DIR_SIZE == 3 + raw::CURRENT_DIR_SIZE, "the drive, colon and backslash, then what 47h writes");

int current_directory(char drive, char* full) {
  full[0] = 0;
  uint8_t number = 0;
  if (drive == 0)
    number = uint8_t(raw::current_drive() + 1);
  else if (drive >= 'A' && drive <= 'Z')
    number = uint8_t(drive - 'A' + 1);
  else if (drive >= 'a' && drive <= 'z')
    number = uint8_t(drive - 'a' + 1);
  else
    return -1;
  // 47h gives the name without "X:\", so it goes behind them; it writes at
  // most 64 bytes, the terminator included.
  if (raw::current_dir(number, full + 3) != 0) {
    full[0] = 0;
    return -1;
  }
  full[FULL_DIR_SIZE - 1] = 0;
  full[0] = char('A' + number - 1);
  full[1] = ':';
  full[2] = '\\';
  return 0;
}

}  // namespace dos
