// The per-row step of the installer: one unpack command through the
// command interpreter.
#pragma once

constexpr int COMMAND_LINE_SIZE = 128;  // 127 characters and a terminator

// Fills command_line, COMMAND_LINE_SIZE characters, with
// "<explode> <source><name>.CMP <dir>\<name>.<ext>": explode is the word
// EXPLODE or its path, source a drive ("A:"), a directory ending in a
// backslash ("C:\DISK\") or empty. No backslash is added behind a dir that
// ends in one. A command that would not fit leaves it empty.
void build_unpack_command(const char* explode, const char* source, const char* target_dir, const char* name,
                          const char* extension, char* command_line);

// The row's command, built into the one buffer both the directory check
// and the run use (valid until the next call).
const char* unpack_command(const char* explode, const char* source, const char* target_dir, const char* name,
                           const char* extension);

// Whether run_command would take command: not empty, at most MAX_COMMAND.
bool command_runs(const char* command);

// Writes the row's progress line and runs its command; a row whose command
// cannot run (too long, no command interpreter) gets a line saying so.
// Whatever happens, the walk goes on.
void unpack_file(const char* explode, const char* source, const char* target_dir, const char* name,
                 const char* extension);
