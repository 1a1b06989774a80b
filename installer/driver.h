// The installer's course: source drive, target directory, the walk over the
// install table, the end prompt.
#pragma once

constexpr int TARGET_DIR_SIZE = 128;  // 127 characters and a terminator
constexpr int SOURCE_DRIVE_SIZE = 3;  // "A:" and a terminator

extern const char DEFAULT_TARGET_DIR[];
extern char target_dir[TARGET_DIR_SIZE];
extern char source_drive[SOURCE_DRIVE_SIZE];

// The drive part ("A:") of the program's own path, or empty.
void take_source_drive(const char* path);

// Settles target_dir with the user until a directory can be made current;
// it then is the current directory of its drive. At end of input it says
// that nothing was installed and ends the program with status 3.
void choose_target_dir(char* dir);
