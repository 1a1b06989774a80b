// EXPLODE.EXE source destination: expands one .CMP file. One line on
// success; on failure one line naming the file and the reason, and an exit
// status per kind of failure (explode/expand.h).
#include "dos/files.h"
#include "dos/services.h"
#include "explode/expand.h"
#include "explode/leftovers.h"

namespace {

constexpr int ARGUMENTS = 2;

// Copies the next blank-separated word of *tail into word; false when the
// tail holds no further word or the word does not fit.
bool next_word(const char** tail, char* word) {
  const char* p = *tail;
  while (*p == ' ' || *p == '\t')
    ++p;
  if (*p == 0)
    return false;
  uint16_t n = 0;
  while (*p != 0 && *p != ' ' && *p != '\t') {
    if (n == EXPLODE_PATH_SIZE - 1)
      return false;
    word[n++] = *p++;
  }
  word[n] = 0;
  *tail = p;
  return true;
}

char arguments[ARGUMENTS + 1][EXPLODE_PATH_SIZE];

bool names_source(explode_status status) {
  return status == EXPLODE_SOURCE_MISSING || status == EXPLODE_SOURCE_UNREADABLE || status == EXPLODE_NOT_CMP ||
         status == EXPLODE_DAMAGED || status == EXPLODE_NO_MEMORY;
}

}  // namespace

int program_entry() {
  // Ctrl-C and critical errors must not end the program behind our back:
  // the temporary file would stay on the disk.
  dos::catch_interrupts();
  const char* tail = dos::command_tail();
  int count = 0;
  while (count <= ARGUMENTS && next_word(&tail, arguments[count]))
    ++count;
  if (count != ARGUMENTS) {
    dos::write_text("EXPLODE: %s\n", explode_reason(EXPLODE_USAGE));
    return EXPLODE_USAGE;
  }
  const char* source = arguments[0];
  const char* destination = arguments[1];
  // What an interrupted run left beside the destination is settled first.
  clear_leftovers(destination);
  uint32_t length = 0;
  const explode_status status = expand_file(source, destination, &length);
  if (status == EXPLODE_OK)
    dos::write_text("Expanded %s to %s\n", source, destination);
  else
    dos::write_text("EXPLODE: %s: %s\n", names_source(status) ? source : destination, explode_reason(status));
  return status;
}
