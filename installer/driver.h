// The installer's course: source drive, target directory, the walk over the
// install table, the end prompt.
#pragma once

constexpr int TARGET_DIR_SIZE = 128;   // 127 characters and a terminator
constexpr int SOURCE_DRIVE_SIZE = 3;   // "A:" and a terminator

extern const char DEFAULT_TARGET_DIR[];

// Fills source_drive (SOURCE_DRIVE_SIZE characters) with the drive part
// ("A:") of the program's own path, or empty.
void take_source_drive(const char* path, char* source_drive);


// Settles dir (TARGET_DIR_SIZE characters) with the user until a directory
// can be made current; it then is the current directory of its drive and
// the result is 0. dir holds the name as typed, for the messages;
// *command_dir the name the unpack commands give EXPLODE: dir itself when
// it is a full name without blanks with which every command runs, else the
// full name DOS gives for the directory just made current (at most
// FULL_DIR_SIZE - 1 characters). At
// end of input no answer can come any more: -1, and dir holds the last name
// that failed.
int choose_target_dir(char* dir, const char** command_dir);
