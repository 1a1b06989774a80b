// change_directory, current_directory and file_exists: the directory test
// of the installer's dialogue, the full name of the directory it made
// current, and whether a file is there.
#include "files.h"
#include "raw.h"
#include "services.h"

namespace dos {

int change_directory(const char* path) {
  // MS-DOS versions differ on an empty name; it never names a directory.
  if (path[0] == 0)
    return -1;
  return raw::change_dir(path) == 0 ? 0 : -1;
}

namespace {
bool ends_within(const char* text, uint16_t size) {
  for (uint16_t i = 0; i < size; ++i)
    if (text[i] == 0)
      return true;
  return false;
}

}  // namespace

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
  // 47h gives the name without "X:\", so it goes behind them. A name cut
  // to fit would name another directory: one without its end in the buffer
  // is no answer.
  if (raw::current_dir(number, full + 3) != 0 || !ends_within(full + 3, raw::CURRENT_DIR_SIZE)) {
    full[0] = 0;
    return -1;
  }
  full[0] = char('A' + number - 1);
  full[1] = ':';
  full[2] = '\\';
  return 0;
}

bool file_exists(const char* path) {
  uint16_t attributes = 0;
  return raw::get_attributes(path, &attributes) == 0 && (attributes & ATTRIBUTE_DIRECTORY) == 0;
}

}  // namespace dos
