// The installer program (WAVINST.EXE, HLPINST.EXE): the table linked into
// the build is the only difference between the two.
#include "installer/driver.h"

#include "dos/services.h"
#include "installer/install_table.h"
#include "installer/unpack.h"

const char DEFAULT_TARGET_DIR[] = "C:\\WINDOWS";

namespace {

constexpr int NO_DIRECTORY_STATUS = 3;
const char EXPLODE_WORD[] = "EXPLODE";
const char EXPLODE_FILE[] = "EXPLODE.EXE";
static_assert(sizeof install_plan::explode_path == dos::PROGRAM_DIR_SIZE + sizeof EXPLODE_WORD - 1,
              "the program's directory and EXPLODE");

// The typed answer, the place the program was started from and the plan:
// the three things the run is made of.
char target_dir[TARGET_DIR_SIZE];
start_place run_place;
install_plan run_plan;

// Row i of the install table; false past its last row.
bool table_row(int i, const char** name, const char** extension) {
  if (i >= MAX_INSTALL_FILES || install_table.names[i] == nullptr || install_table.names[i][0] == 0)
    return false;
  *name = install_table.names[i];
  *extension = install_table.extensions[i];
  return true;
}

void copy_text(char* to, const char* from) {
  while ((*to++ = *from++) != 0) {
  }
}

// The command interpreter would take <, > and | as redirection or a pipe
// in the unpack command; * and ? are wildcards, which some DOS versions
// (DOSBox) match in 3Bh and the file calls instead of refusing them, so
// that the files would go to whatever matched first. No DOS directory name
// holds any of them.
bool has_command_characters(const char* dir) {
  for (; *dir != 0; ++dir)
    if (*dir == '<' || *dir == '>' || *dir == '|' || *dir == '*' || *dir == '?')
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

// Whether full ("C:\" or "C:\DISK", as current_directory gives it) is the
// directory dir ("C:\" or "C:\DISK\") names; DOS matches names in any case.
bool same_directory(const char* full, const char* dir) {
  int i = 0;
  for (; full[i] != 0; ++i)
    if (dos::upper(full[i]) != dos::upper(dir[i]))
      return false;
  return (dir[i] == 0 && full[i - 1] == '\\') || (dir[i] == '\\' && dir[i + 1] == 0);
}

// The plain command (EXPLODE A:NOW_WHAT.CMP ...) reaches EXPLODE and the
// sources only while the program's own directory is the current directory
// of the current drive: the interpreter looks there first, and A: means
// that directory. Where the user started the program otherwise (from
// another drive, from a copy of the disk in C:\DISK, A:\SUB\WAVINST from
// A:\) or the answer has moved its drive's directory, the commands name
// both by the program's directory: EXPLODE by its path where EXPLODE.EXE is
// there, else as the word for the interpreter to find along the PATH.
void choose_command_form(const start_place& place, install_plan* plan) {
  plan->explode = EXPLODE_WORD;
  plan->source = place.source_drive;
  if (place.program_dir[0] == 0)
    return;
  char where[dos::FULL_DIR_SIZE];
  if (dos::current_directory(0, where) == 0 && same_directory(where, place.program_dir))
    return;
  plan->source = place.program_dir;
  char* const path = plan->explode_path;
  copy_text(path, place.program_dir);
  int end = 0;
  while (path[end] != 0)
    ++end;
  // Room for the whole file name, which 43h is asked about, and then its
  // base name alone, which the command names.
  char file[sizeof plan->explode_path + 4];
  copy_text(file, path);
  copy_text(file + end, EXPLODE_FILE);
  if (dos::file_exists(file)) {
    copy_text(path + end, EXPLODE_WORD);
    plan->explode = path;
  }
}

// Whether the command of every row runs with dir as its directory.
bool every_command_runs(const install_plan& plan, const char* dir) {
  const char *name = nullptr, *extension = nullptr;
  for (int i = 0; table_row(i, &name, &extension); ++i)
    if (!command_runs(unpack_command(plan.explode, plan.source, dir, name, extension)))
      return false;
  return true;
}

// The directory the unpack commands name, for dir just made current. A full
// name without blanks names the same directory for EXPLODE as for the test
// and stays as typed, unless a command would then be too long to run. Any
// other name would go wrong there: EXPLODE resolves a relative one (WIN31,
// C:WIN31, ..) again from inside the directory the test has just made
// current, and the command interpreter splits a name with blanks (which DOS
// ignores at the end of a name) into more arguments. Such a name is
// replaced by the full name DOS gives for the current directory of its
// drive, and so is a full name too long for a command, when DOS can give
// one. -1 when DOS cannot give it whole for a name that is not full.
int command_directory(const char* dir, install_plan* plan) {
  const bool full = is_full_name(dir);
  if (full && every_command_runs(*plan, dir)) {
    plan->command_dir = dir;
    return 0;
  }
  const char* named = dir;
  while (*named == ' ')
    ++named;
  const char drive = named[0] != 0 && named[1] == ':' ? named[0] : 0;
  char* const full_dir = plan->full_dir;
  if (dos::current_directory(drive, full_dir) != 0) {
    plan->command_dir = dir;
    return full ? 0 : -1;
  }
  // The root as "C:": the backslash in front of the file name completes it.
  if (full_dir[3] == 0)
    full_dir[2] = 0;
  plan->command_dir = full_dir;
  return 0;
}

// A DOS that makes a name current but then cannot name its directory fails
// the test too (rather than the commands): that name is then current all the
// same, and the next answer is tested from there.
bool directory_passes(const char* dir, const start_place& place, install_plan* plan) {
  if (has_command_characters(dir) || dos::change_directory(dir) != 0)
    return false;
  choose_command_form(place, plan);
  return command_directory(dir, plan) == 0;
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

int choose_target_dir(char* dir, const start_place& place, install_plan* plan) {
  copy_text(dir, DEFAULT_TARGET_DIR);
  while (!directory_passes(dir, place, plan)) {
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
  take_source_drive(dos::program_path(), run_place.source_drive);
  dos::take_program_dir(dos::program_path(), run_place.program_dir);
  if (choose_target_dir(target_dir, run_place, &run_plan) != 0) {
    dos::write_text("\nNo directory was given: nothing was installed.\n");
    return NO_DIRECTORY_STATUS;
  }
  const char *name = nullptr, *extension = nullptr;
  for (int i = 0; table_row(i, &name, &extension); ++i)
    unpack_file(run_plan.explode, run_plan.source, run_plan.command_dir, name, extension);
  dos::write_text("Press any key to continue...");
  return dos::read_key();
}
