// The names of a set of EXPLODE's files beside a destination, and the
// settling of sets an interrupted run left (leftovers.h).
#include "explode/leftovers.h"

#include "dos/files.h"
#include "explode/expand.h"

namespace {

const char PATTERN[] = "EXPL00??.$$?";  // two hex digits, then the kind
const char HEX[] = "0123456789ABCDEF";
constexpr uint16_t NOT_OURS = dos::ATTRIBUTE_READ_ONLY | dos::ATTRIBUTE_HIDDEN | dos::ATTRIBUTE_SYSTEM;
constexpr uint16_t NOTE_SIZE = EXPLODE_PATH_SIZE + 2;  // a name and CR LF

// Which sets have which of their files: a byte per set, a bit per kind
// (a byte's index costs less code than a bit's).
struct found_sets {
  uint8_t kinds[LEFTOVER_SETS];
};

uint8_t kind_bit(char kind) { return kind == LEFTOVER_NEW ? 1 : kind == LEFTOVER_NOTE ? 2 : 4; }

bool has(const found_sets& sets, uint16_t n, leftover_kind kind) { return (sets.kinds[n] & kind_bit(kind)) != 0; }

int16_t hex_digit(char c) {
  for (int16_t i = 0; i < 16; ++i)
    if (HEX[i] == c)
      return i;
  return -1;
}

// Set number and kind of a found name, when it is exactly one of ours.
bool parse(const char* name, uint16_t* n, char* kind) {
  for (uint16_t i = 0; i < sizeof PATTERN; ++i)
    if (PATTERN[i] != '?' && name[i] != PATTERN[i])
      return false;
  const int16_t high = hex_digit(name[6]), low = hex_digit(name[7]);
  *kind = name[11];
  *n = uint16_t(high * 16 + low);
  return high >= 0 && low >= 0 && (*kind == LEFTOVER_NEW || *kind == LEFTOVER_NOTE || *kind == LEFTOVER_OLD);
}

// Copies the directory part of destination and then text into path.
bool beside(const char* destination, const char* text, char* path) {
  const uint16_t prefix = directory_length(destination);
  uint16_t i = 0;
  for (; i < prefix; ++i)
    path[i] = destination[i];
  for (; *text != 0; ++text) {
    if (i == EXPLODE_PATH_SIZE - 1)
      return false;
    path[i++] = *text;
  }
  path[i] = 0;
  return true;
}

bool name_character(char c) { return uint8_t(c) > ' ' && c != '\\' && c != '/' && c != ':' && c != '*' && c != '?'; }

// The destination a note names, as a path beside it; false when the note
// cannot be read or is not exactly a name and CR LF.
bool read_note(const char* note, const char* destination, char* named) {
  uint16_t handle = 0;
  if (dos::open_file(note, &handle) != dos::FILE_OK)
    return false;
  char text[NOTE_SIZE + 1];
  uint16_t length = 0, got = 0;
  dos::file_result result = dos::FILE_OK;
  do {
    result = dos::read_file(handle, text + length, uint16_t(NOTE_SIZE + 1 - length), &got);
    length = uint16_t(length + got);
  } while (result == dos::FILE_OK && got != 0 && length <= NOTE_SIZE);
  dos::close_file(handle);
  if (result != dos::FILE_OK || length < 3 || length > NOTE_SIZE || text[length - 2] != '\r' ||
      text[length - 1] != '\n')
    return false;
  text[length - 2] = 0;
  for (uint16_t i = 0; i + 2 < length; ++i)
    if (!name_character(text[i]))
      return false;
  // No destination of ours has a name of the pattern: such a note is not ours.
  uint16_t n = 0;
  char kind = 0;
  return !parse(text, &n, &kind) && beside(destination, text, named);
}

// The old file of a set whose note names a destination: back under that
// name if it is missing, removed if the new file has taken it.
bool settle_old(const char* destination, const char* note, const char* old_file) {
  char named[EXPLODE_PATH_SIZE];
  if (!read_note(note, destination, named))
    return false;
  uint16_t attributes = 0;
  const dos::file_result there = dos::file_attributes(named, &attributes);
  if (there == dos::FILE_NOT_FOUND)
    return dos::rename_file(old_file, named) == dos::FILE_OK;
  return there == dos::FILE_OK && !(attributes & dos::ATTRIBUTE_DIRECTORY) &&
         dos::remove_file(old_file) == dos::FILE_OK;
}

// One set: the old file first, so that the destination is missing no
// longer than it must; then what only served the run. A new file beside
// its note never holds anything that is not somewhere else too; the note
// goes only with its old file settled, and an old file without a note is
// not known to be ours. A new file without its note may be what an older
// EXPLODE set aside (it named both its files EXPLnnnn.$$$): it goes only
// once this run's own file is in place, so a run that fails loses nothing.
void settle(const char* destination, const found_sets& sets, uint16_t n, bool expanded) {
  set_names names;
  if (!name_set(destination, n, &names))
    return;
  const bool has_note = has(sets, n, LEFTOVER_NOTE);
  const bool settled = !has(sets, n, LEFTOVER_OLD) || (has_note && settle_old(destination, names.note, names.old_file));
  if (has(sets, n, LEFTOVER_NEW) && (has_note || expanded))
    dos::remove_file(names.new_file);
  if (has_note && settled)
    dos::remove_file(names.note);
}

}  // namespace

uint16_t directory_length(const char* path) {
  uint16_t length = 0;
  for (uint16_t i = 0; path[i] != 0; ++i)
    if (path[i] == '\\' || path[i] == ':')
      length = uint16_t(i + 1);
  return length;
}

bool name_set(const char* destination, uint16_t n, set_names* names) {
  static_assert(LEFTOVER_PATH_SIZE == EXPLODE_PATH_SIZE, "one path size");
  char text[sizeof PATTERN];
  for (uint16_t i = 0; i < sizeof PATTERN; ++i)
    text[i] = PATTERN[i];
  text[6] = HEX[(n >> 4) & 0xF];
  text[7] = HEX[n & 0xF];
  char* const paths[] = {names->new_file, names->note, names->old_file};
  const char kinds[] = {LEFTOVER_NEW, LEFTOVER_NOTE, LEFTOVER_OLD};
  for (uint16_t k = 0; k < 3; ++k) {
    text[11] = kinds[k];
    if (!beside(destination, text, paths[k]))
      return false;
  }
  return true;
}

void clear_leftovers(const char* destination, bool expanded) {
  char pattern[EXPLODE_PATH_SIZE];
  if (!beside(destination, PATTERN, pattern))
    return;
  // Gather first, act after: a search does not promise to survive changes
  // to the directory it walks.
  found_sets sets = {};
  bool any = false;
  dos::file_search search;
  dos::file_result result = dos::find_first_file(pattern, dos::ATTRIBUTE_HIDDEN | dos::ATTRIBUTE_SYSTEM, &search);
  for (; result == dos::FILE_OK; result = dos::find_next_file(&search)) {
    uint16_t n = 0;
    char kind = 0;
    if (!parse(search.name, &n, &kind) || (kind != LEFTOVER_OLD && (search.attributes & NOT_OURS)))
      continue;
    sets.kinds[n] = uint8_t(sets.kinds[n] | kind_bit(kind));
    any = true;
  }
  for (uint16_t n = 0; any && n < LEFTOVER_SETS; ++n)
    settle(destination, sets, n, expanded);
}
