// The installer's course: source drive, target directory, the walk over the
// install table, the end prompt.
#pragma once

#include "dos/services.h"

constexpr int TARGET_DIR_SIZE = 128;  // 127 characters and a terminator
constexpr int SOURCE_DRIVE_SIZE = 3;  // "A:" and a terminator

extern const char DEFAULT_TARGET_DIR[];

// Fills source_drive (SOURCE_DRIVE_SIZE characters) with the drive part
// ("A:") of the program's own path, or empty.
void take_source_drive(const char* path, char* source_drive);

// Where the program was started from, by its own path.
struct start_place {
  char source_drive[SOURCE_DRIVE_SIZE];     // "A:", or empty
  char program_dir[dos::PROGRAM_DIR_SIZE];  // "A:\", "C:\DISK\", or empty
};

// What the unpack commands start, where they take the sources from and
// which directory they name, as the dialogue settled it. The pointers point
// into the place, the answer or the plan's own names.
struct install_plan {
  const char* explode;                           // the word EXPLODE, or explode_path
  const char* source;                            // the place's source_drive or its program_dir
  const char* command_dir;                       // the answer as typed, or full_dir
  char explode_path[dos::PROGRAM_DIR_SIZE + 7];  // the program's directory and "EXPLODE"
  char full_dir[dos::FULL_DIR_SIZE];             // the name DOS gives the directory made current
};

// Settles dir (TARGET_DIR_SIZE characters) with the user until a directory
// can be made current; it then is the current directory of its drive and
// the result is 0. dir holds the name as typed, for the messages; *plan
// the commands' form for a program started from place, and the name the
// unpack commands give EXPLODE: dir itself when it is a full name without
// blanks with which every command runs, else the full name DOS gives for
// the directory just made current (at most FULL_DIR_SIZE - 1 characters).
// Nothing else is changed. At end of input no answer can come any more:
// -1, and dir holds the last name that failed.
int choose_target_dir(char* dir, const start_place& place, install_plan* plan);
