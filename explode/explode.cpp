// EXPLODE.EXE source destination: expands one .CMP file. One line on
// success; on failure one line naming the file at fault and the reason, and
// an exit status per kind of failure (explode/expand.h). Names with
// wildcards are refused before anything is touched.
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

// DOS documents its file calls for plain names; some (DOSBox) match * and ?
// in 43h and 56h, so that a wildcard destination would set aside and
// remove whatever file matched first.
bool has_wildcard(const char* path) {
  for (; *path != 0; ++path)
    if (*path == '*' || *path == '?')
      return true;
  return false;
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
  for (int i = 0; i < ARGUMENTS; ++i)
    if (has_wildcard(arguments[i])) {
      dos::write_text("EXPLODE: %s: no wildcards\n", arguments[i]);
      return EXPLODE_USAGE;
    }
  // What an interrupted run left beside the destination is settled first;
  // what only this run's success can show to be spare, after it.
  clear_leftovers(destination, false);
  uint32_t length = 0;
  bool source_at_fault = false;
  const explode_status status = expand_file(source, destination, &length, &source_at_fault);
  if (status != EXPLODE_OK) {
    dos::write_text("EXPLODE: %s: %s\n", source_at_fault ? source : destination, explode_reason(status));
    return status;
  }
  clear_leftovers(destination, true);
  dos::write_text("Expanded %s to %s\n", source, destination);
  return status;
}
