// INSTALL.EXE: the disk's one command. It runs WINPROBE and then each
// installer of its list, all from the directory INSTALL itself was started
// from (its own path), so that it works however the user typed it (A:,
// b:\Install, C:\DISK\INSTALL) and never starts a same-named program of the
// current directory. The disk's drive is current while the installers run,
// as their plain commands need it; the drive the user was on is current
// again at the end. A package on a set of disks has installers on each:
// INSTALL, in memory, asks for the next disk by its number and checks the
// mark the disk carries before it goes on.
#include "dos/services.h"
#include "install/disk_installers.h"

namespace {

// Exit statuses.
constexpr int INSTALL_ENDED = 0;
constexpr int INSTALL_WINDOWS = 1;
constexpr int INSTALL_NO_PROBE = 2;  // WINPROBE could not run: nothing was installed
constexpr int INSTALL_STOPPED = 4;   // an installer was ended by Ctrl-C or a critical error, or a disk did not come

constexpr int ESCAPE = 27;
constexpr int CTRL_C = 3;
constexpr uint16_t MARK_SIZE = 48;  // "SET 1F2E3D4C DISK 12 OF 12" and CR LF, with room to spare

constexpr uint16_t NAME_SIZE = 8 + 4 + 1;  // "WINPROBE.EXE" and a terminator

char dir[dos::PROGRAM_DIR_SIZE];
char path[dos::PROGRAM_DIR_SIZE + NAME_SIZE];

// The file of that name (and suffix) beside INSTALL: in the current
// directory before DOS 3.0, which gives no program path.
const char* beside(const char* name, const char* suffix = ".EXE") {
  const char* const parts[] = {dir, name, suffix};
  uint16_t n = 0;
  for (const char* part : parts)
    for (const char* p = part; *p != 0 && n < sizeof path - 1; ++p)
      path[n++] = *p;
  path[n] = 0;
  return path;
}

uint8_t code_of(uint16_t ended) { return uint8_t(ended); }
uint8_t way_of(uint16_t ended) { return uint8_t(ended >> 8); }

char number_text[4];
char drive_text[3];
char mark[MARK_SIZE];
char wanted[MARK_SIZE];

const char* text_of(uint8_t n) {
  uint16_t i = 0;
  if (n >= 100)
    number_text[i++] = char('0' + n / 100);
  if (n >= 10)
    number_text[i++] = char('0' + n / 10 % 10);
  number_text[i++] = char('0' + n % 10);
  number_text[i] = 0;
  return number_text;
}

void append(char* to, uint16_t* at, const char* text) {
  while (*text != 0 && *at < MARK_SIZE - 1)
    to[(*at)++] = *text++;
  to[*at] = 0;
}

// The text of disk's mark.
void mark_of(uint8_t disk, char* text) {
  uint16_t at = 0;
  append(text, &at, "SET ");
  append(text, &at, SET_MARK);
  append(text, &at, " DISK ");
  append(text, &at, text_of(disk));
  append(text, &at, " OF ");
  append(text, &at, text_of(SET_DISKS));
  append(text, &at, "\r\n");
}

bool same_text(const char* a, const char* b) {
  while (*a != 0 && *a == *b) {
    ++a;
    ++b;
  }
  return *a == *b;
}

// Which disk of the set the drive holds: its number, or 0 for none (no
// mark, another package's, no disk at all).
uint8_t disk_in_drive() {
  if (dos::read_small_file(beside(SET_MARK_FILE, ""), mark, MARK_SIZE) < 0)
    return 0;
  for (uint8_t disk = 1; disk <= SET_DISKS; ++disk) {
    mark_of(disk, wanted);
    if (same_text(mark, wanted))
      return disk;
  }
  return 0;
}

// Asks for the disk until the drive holds it; false when the user ends it
// (Esc or Ctrl-C) or no key can come any more.
bool ask_for(uint8_t disk) {
  for (;;) {
    dos::write_text("Insert disk %s of ", text_of(disk));
    dos::write_text("%s in drive %s and press a key (Esc ends INSTALL). ", text_of(SET_DISKS), drive_text);
    const int key = dos::read_key();
    dos::write_text("\n");
    if (key == ESCAPE || key == CTRL_C || (key == dos::NO_KEY && dos::input_ended()))
      return false;
    const uint8_t held = disk_in_drive();
    if (held == disk)
      return true;
    if (held != 0)
      dos::write_text("That is disk %s of the set.\n", text_of(held));
    else
      dos::write_text("Drive %s holds no disk of this set.\n", drive_text);
  }
}

}  // namespace

int program_entry() {
  dos::take_program_dir(dos::program_path(), dir);
  uint16_t ended = 0;
  // WINPROBE's 2 and above (3: too little memory) are no answer: it could
  // not run, and neither could the installers.
  const int probed = dos::run_program_file(beside("WINPROBE"), &ended);
  if (probed != 0 || way_of(ended) != dos::RUN_ENDED || code_of(ended) >= 2) {
    dos::write_text("WINPROBE could not run: nothing has been installed.\n");
    return INSTALL_NO_PROBE;
  }
  if (code_of(ended) == 1) {
    dos::write_text("Windows is running. Leave Windows and run INSTALL again from plain DOS.\n");
    return INSTALL_WINDOWS;
  }
  // The command interpreter looks for EXPLODE in the current directory of
  // the current drive, where the installers' plain commands name it.
  const char home = dos::current_drive();
  if (dir[0] != 0)
    dos::select_drive(dir[0]);
  drive_text[0] = dos::current_drive();
  drive_text[1] = ':';
  int status = INSTALL_ENDED;
  uint8_t disk = 1;
  for (int i = 0; i < MAX_DISK_INSTALLERS && DISK_INSTALLERS[i].name != nullptr; ++i) {
    const char* name = DISK_INSTALLERS[i].name;
    if (DISK_INSTALLERS[i].disk != disk) {
      disk = DISK_INSTALLERS[i].disk;
      if (!ask_for(disk)) {
        dos::write_text("INSTALL was stopped before disk %s: its files were not installed.\n", text_of(disk));
        status = INSTALL_STOPPED;
        break;
      }
    }
    const int ran = dos::run_program_file(beside(name), &ended);
    if (ran != 0) {
      dos::write_text(
          ran == dos::RUN_NO_MEMORY ? "%s.EXE could not run, for lack of memory: " : "%s.EXE could not run: ", name);
      dos::write_text("its files were not installed.\n");
      continue;
    }
    // The installers write no line end after their key.
    dos::write_text("\n");
    if (way_of(ended) != dos::RUN_ENDED) {
      dos::write_text("%s.EXE was stopped: INSTALL goes no further.\n", name);
      status = INSTALL_STOPPED;
      break;
    }
  }
  dos::select_drive(home);
  // The installers cannot know whether EXPLODE succeeded; EXPLODE says so
  // for each file.
  dos::write_text("INSTALL has ended.\nA file is installed only where EXPLODE said Expanded for it above.\n");
  return status;
}
