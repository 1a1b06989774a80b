// take_program_dir, current_drive and select_drive: where a program was
// started from, for the programs that find their companions beside them.
#include "raw.h"
#include "services.h"

namespace dos {

void take_program_dir(const char* path, char* dir) {
  while (*path == ' ')
    ++path;
  dir[0] = 0;
  const bool letter = (path[0] >= 'A' && path[0] <= 'Z') || (path[0] >= 'a' && path[0] <= 'z');
  if (!letter || path[1] != ':' || path[2] != '\\')
    return;
  uint16_t end = 0;
  for (uint16_t i = 0; path[i] != 0 && i < PROGRAM_DIR_SIZE - 1; ++i)
    if (path[i] == '\\')
      end = uint16_t(i + 1);
  for (uint16_t i = 0; i < end; ++i)
    dir[i] = path[i];
  dir[end] = 0;
}

char current_drive() { return char('A' + raw::current_drive()); }

void select_drive(char letter) {
  letter = upper(letter);
  if (letter >= 'A' && letter <= 'Z')
    raw::select_drive(uint8_t(letter - 'A'));
}

}  // namespace dos
