// EXPLODE.EXE source destination: expands one .CMP file. One line on
// success; on failure one line naming the file at fault and the reason, and
// an exit status per kind of failure (explode/expand.h). Names with
// wildcards, and a destination that is the source, are refused before
// anything is touched.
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

// Whether DOS resolves both names to one file (60h, or their upper case
// where DOS lacks it): expanding onto the source would replace it by
// what it holds and report success.
bool one_file(const char* source, const char* destination) {
  char a[dos::FULL_NAME_SIZE], b[dos::FULL_NAME_SIZE];
  dos::full_name(source, a);
  dos::full_name(destination, b);
  uint16_t i = 0;
  while (a[i] == b[i] && a[i] != 0)
    ++i;
  return a[i] == b[i];
}

}  // namespace

// DOS could not give the program its 64 KB segment: said in EXPLODE's own
// words and status, which an install's row shows, rather than the
// start-up's "Abnormal program termination".
void program_memory_short(uint16_t paragraphs) {
  char kb[6];
  kilobytes_text(paragraphs, kb);
  dos::write_text("EXPLODE: not enough memory to start (it needs %s KB)\n", kb);
  dos::end_program(EXPLODE_NO_MEMORY);
}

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
  if (one_file(source, destination)) {
    dos::write_text("EXPLODE: %s: the source and the destination are one file\n", destination);
    return EXPLODE_USAGE;
  }
  // What an interrupted run left beside the destination is settled first;
  // what only this run's success can show to be spare, after it.
  clear_leftovers(destination, false);
  explode_failure failure;
  const explode_status status = expand_file(source, destination, &failure);
  if (status != EXPLODE_OK) {
    dos::write_text("EXPLODE: %s: ", failure.source_at_fault ? source : destination);
    dos::write_text(explode_reason(status), failure.detail);
    dos::write_text("\n");
    return status;
  }
  clear_leftovers(destination, true);
  dos::write_text("Expanded %s to %s\n", source, destination);
  return status;
}
