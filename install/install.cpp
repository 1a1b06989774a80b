// INSTALL.EXE: the disk's one command. It runs WINPROBE and then each
// installer of its list, all from the directory INSTALL itself was started
// from (its own path), so that it works however the user typed it (A:,
// b:\Install, C:\DISK\INSTALL) and never starts a same-named program of the
// current directory. The disk's drive is current while the installers run,
// as their plain commands need it; the drive the user was on is current
// again at the end.
#include "dos/services.h"
#include "install/disk_installers.h"

namespace {

// Exit statuses.
constexpr int INSTALL_ENDED = 0;
constexpr int INSTALL_WINDOWS = 1;
constexpr int INSTALL_NO_PROBE = 2;  // WINPROBE could not run: nothing was installed
constexpr int INSTALL_STOPPED = 4;   // an installer was ended by Ctrl-C or a critical error

constexpr uint16_t NAME_SIZE = 8 + 4 + 1;  // "WINPROBE.EXE" and a terminator

char dir[dos::PROGRAM_DIR_SIZE];
char path[dos::PROGRAM_DIR_SIZE + NAME_SIZE];

// The program of that base name beside INSTALL (in the current directory
// before DOS 3.0, which gives no program path).
const char* beside(const char* name) {
  uint16_t n = 0;
  for (const char* p = dir; *p != 0; ++p)
    path[n++] = *p;
  for (const char* p = name; *p != 0 && n < sizeof path - 5; ++p)
    path[n++] = *p;
  for (const char* p = ".EXE"; *p != 0; ++p)
    path[n++] = *p;
  path[n] = 0;
  return path;
}

uint8_t code_of(uint16_t ended) { return uint8_t(ended); }
uint8_t way_of(uint16_t ended) { return uint8_t(ended >> 8); }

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
  int status = INSTALL_ENDED;
  for (int i = 0; i < MAX_DISK_INSTALLERS && DISK_INSTALLERS[i] != nullptr; ++i) {
    const char* name = DISK_INSTALLERS[i];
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
