// The installer program (WAVINST.EXE, HLPINST.EXE): the table linked into
// the build is the only difference between the two.
#include "installer/driver.h"

#include "dos/services.h"
#include "installer/install_table.h"
#include "installer/unpack.h"

const char DEFAULT_TARGET_DIR[] = "C:\\WINDOWS";

namespace {

constexpr int NO_DIRECTORY_STATUS = 3;

char target_dir[TARGET_DIR_SIZE];
char source_drive[SOURCE_DRIVE_SIZE];

void copy_text(char* to, const char* from) {
  while ((*to++ = *from++) != 0) {
  }
}

// The command interpreter would take these as redirection or a pipe in the
// unpack command; no DOS directory name holds them.
bool has_command_characters(const char* dir) {
  for (; *dir != 0; ++dir)
    if (*dir == '<' || *dir == '>' || *dir == '|')
      return true;
  return false;
}

bool directory_passes(const char* dir) {
  return !has_command_characters(dir) && dos::change_directory(dir) == 0;
}

}  // namespace

void take_source_drive(const char* path, char* source_drive) {
  while (*path == ' ')
    ++path;
  source_drive[0] = 0;
  if (path[0] != 0 && path[1] == ':') {
    source_drive[0] = path[0];
    source_drive[1] = ':';
    source_drive[2] = 0;
  }
}

int choose_target_dir(char* dir) {
  copy_text(dir, DEFAULT_TARGET_DIR);
  while (!directory_passes(dir)) {
    dos::write_text("\aDirectory %s does not exist\n", dir);
    dos::write_text("Enter desired directory name: ");
    // No answer can come any more: asking again would never end.
    if (dos::read_line(dir) != 0)
      return -1;
    // The answer ends at a line end, and after 127 characters in any case.
    int i = 0;
    while (i < TARGET_DIR_SIZE - 1 && dir[i] != 0 && dir[i] != '\n')
      ++i;
    dir[i] = 0;
  }
  return 0;
}

int program_entry() {
  take_source_drive(dos::program_path(), source_drive);
  if (choose_target_dir(target_dir) != 0) {
    dos::write_text("\nNo directory was given: nothing was installed.\n");
    return NO_DIRECTORY_STATUS;
  }
  for (int i = 0; i < MAX_INSTALL_FILES; ++i) {
    const char* name = install_table.names[i];
    if (name == nullptr || name[0] == 0)
      break;
    unpack_file(source_drive, target_dir, name, install_table.extensions[i]);
  }
  dos::write_text("Press any key to continue...");
  return dos::read_key();
}
