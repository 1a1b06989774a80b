// The per-row step of the installer: one unpack command through the
// command interpreter.
#pragma once

constexpr int COMMAND_LINE_SIZE = 128;  // 127 characters and a terminator

// Fills command_line, COMMAND_LINE_SIZE characters, with
// "EXPLODE <drive><name>.CMP <dir>\<name>.<ext>". A command that would not
// fit leaves it empty.
void build_unpack_command(const char* source_drive, const char* target_dir, const char* name, const char* extension,
                          char* command_line);

// Writes the row's progress line and runs its command; whatever happens,
// the walk goes on.
void unpack_file(const char* source_drive, const char* target_dir, const char* name, const char* extension);
