// unpack_file: progress line and unpack command for one row.
#include "installer/unpack.h"

#include "dos/services.h"

namespace {

// One row's command, for the directory check of every row and for the
// run: rebuilt for every row.
char command_line[COMMAND_LINE_SIZE];

// EXPLODE keeps one 64 KB segment (and asks for its window besides): with
// no free block that large it cannot start, and an interpreter started
// into so little memory may stop at a prompt of its own (FreeCOM asks for
// Enter when it cannot load its messages).
constexpr uint16_t EXPLODE_PARAGRAPHS = 0x1000;

// Appends text to command at *length; false when it does not fit.
bool append(char* command, const char* text, int* length) {
  for (; *text != 0; ++text) {
    if (*length >= COMMAND_LINE_SIZE - 1)
      return false;
    command[(*length)++] = *text;
  }
  command[*length] = 0;
  return true;
}

bool ends_in_backslash(const char* text) {
  if (text[0] == 0)
    return false;
  while (text[1] != 0)
    ++text;
  return *text == '\\';
}

}  // namespace

void build_unpack_command(const char* explode, const char* source, const char* target_dir, const char* name,
                          const char* extension, char* command_line) {
  int length = 0;
  command_line[0] = 0;
  // MS-DOS refuses a path with two backslashes in a row (C:\\NOW_WHAT.WAV),
  // so a directory that ends in one (the root C:\ above all) gets no other.
  const char* const separator = ends_in_backslash(target_dir) ? "" : "\\";
  const char* const fields[] = {explode, " ", source, name, ".CMP", " ", target_dir, separator, name, ".", extension};
  for (const char* field : fields) {
    // Never a cut command: the row is then left unrun, as one that
    // run_command refuses for its length.
    if (!append(command_line, field, &length)) {
      command_line[0] = 0;
      return;
    }
  }
}

const char* unpack_command(const char* explode, const char* source, const char* target_dir, const char* name,
                           const char* extension) {
  build_unpack_command(explode, source, target_dir, name, extension, command_line);
  return command_line;
}

bool command_runs(const char* command) {
  int length = 0;
  while (command[length] != 0)
    ++length;
  return length != 0 && length <= dos::MAX_COMMAND;
}

void unpack_file(const char* explode, const char* source, const char* target_dir, const char* name,
                 const char* extension) {
  unpack_command(explode, source, target_dir, name, extension);
  dos::write_text("%s.%s\n", name, extension);
  // The unpacker speaks for itself; its result says nothing the installer
  // could act on. A row whose command never ran has nobody else to say so.
  const char* why = nullptr;
  if (!command_runs(command_line))
    why = " not installed: the command would be too long\n";
  else if (!dos::memory_free(EXPLODE_PARAGRAPHS))
    why = " not installed: not enough memory for EXPLODE\n";
  else {
    const int ran = dos::run_command(command_line);
    if (ran == dos::RUN_NO_MEMORY)
      why = " not installed: not enough memory for the command interpreter\n";
    else if (ran != 0)
      why = " not installed: no command interpreter\n";
  }
  if (why != nullptr) {
    dos::write_text("%s.%s", name, extension);
    dos::write_text(why);
  }
}
