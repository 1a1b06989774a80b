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
char full_dir[dos::FULL_DIR_SIZE];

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

bool is_letter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

// Drive letter, colon, backslash, then the rest, and no blank (nor any
// other character up to the blank) anywhere.
bool is_full_name(const char* dir) {
  if (!is_letter(dir[0]) || dir[1] != ':' || dir[2] != '\\')
    return false;
  for (; *dir != 0; ++dir)
    if (static_cast<unsigned char>(*dir) <= ' ')
      return false;
  return true;
}

// The directory the unpack commands name, for dir just made current. A full
// name without blanks names the same directory for EXPLODE as for the test
// and stays as typed. Any other name would go wrong there: EXPLODE resolves
// a relative one (WIN31, C:WIN31, ..) again from inside the directory the
// test has just made current, and the command interpreter splits a name
// with blanks (which DOS ignores at the end of a name) into more arguments.
// Such a name is replaced by the full name DOS gives for the current
// directory of its drive. -1 when DOS cannot give it.
int command_directory(const char* dir, const char** name) {
  if (is_full_name(dir)) {
    *name = dir;
    return 0;
  }
  while (*dir == ' ')
    ++dir;
  const char drive = dir[0] != 0 && dir[1] == ':' ? dir[0] : 0;
  if (dos::current_directory(drive, full_dir) != 0)
    return -1;
  // The root as "C:": the backslash in front of the file name completes it,
  // where "C:\" would give C:\\NOW_WHAT.WAV.
  if (full_dir[3] == 0)
    full_dir[2] = 0;
  *name = full_dir;
  return 0;
}

// A DOS that makes a name current but then cannot name its directory fails
// the test too (rather than the commands): that name is then current all the
// same, and the next answer is tested from there.
bool directory_passes(const char* dir, const char** command_dir) {
  return !has_command_characters(dir) && dos::change_directory(dir) == 0 && command_directory(dir, command_dir) == 0;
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

int choose_target_dir(char* dir, const char** command_dir) {
  copy_text(dir, DEFAULT_TARGET_DIR);
  while (!directory_passes(dir, command_dir)) {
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
  const char* command_dir = nullptr;
  if (choose_target_dir(target_dir, &command_dir) != 0) {
    dos::write_text("\nNo directory was given: nothing was installed.\n");
    return NO_DIRECTORY_STATUS;
  }
  for (int i = 0; i < MAX_INSTALL_FILES; ++i) {
    const char* name = install_table.names[i];
    if (name == nullptr || name[0] == 0)
      break;
    unpack_file(source_drive, command_dir, name, install_table.extensions[i]);
  }
  dos::write_text("Press any key to continue...");
  return dos::read_key();
}
