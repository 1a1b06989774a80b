// unpack_file: progress line and unpack command for one row.
#include "installer/unpack.h"

#include "dos/services.h"

namespace {

// One row's command; rebuilt for every row.
char command_line[COMMAND_LINE_SIZE];

// Appends text to command at *length; false when it does not fit.
bool append(char* command, const char* text, int* length) {
  for (; *text != 0; ++text) {
    if (*length >= COMMAND_LINE_SIZE - 1)
      return false;
    command[(*length)++] = *text;
  }
  command[*length] = 0;
  return true;
}

}  // namespace

void build_unpack_command(const char* source_drive, const char* target_dir, const char* name, const char* extension,
                          char* command_line) {
  int length = 0;
  command_line[0] = 0;
  const char* const fields[] = {"EXPLODE ", source_drive, name, ".CMP", " ", target_dir, "\\", name, ".", extension};
  for (const char* field : fields) {
    // Never a cut command: the row is then left unrun, as one that
    // run_command refuses for its length.
    if (!append(command_line, field, &length)) {
      command_line[0] = 0;
      return;
    }
  }
}

void unpack_file(const char* source_drive, const char* target_dir, const char* name, const char* extension) {
  build_unpack_command(source_drive, target_dir, name, extension, command_line);
  dos::write_text("%s.%s\n", name, extension);
  // The unpacker speaks for itself; its result says nothing the installer
  // could act on.
  if (command_line[0] != 0)
    dos::run_command(command_line);
}
