// The files EXPLODE keeps beside a destination while it puts a new file in
// its place, and what it does with those an interrupted run left there.
//
// Set n (00h to FFh) is three names in the destination's directory:
//   EXPL00nn.$$$  the new file while it is written and checked
//   EXPL00nn.$$N  a note holding the destination's name and CR LF, written
//                 and closed before the old destination is set aside
//   EXPL00nn.$$O  the old destination, set aside until the new file has
//                 the destination's name
// EXPLODE makes the new file and the note as plain files (no read-only,
// hidden or system bit); the old one keeps the destination's attributes.
#pragma once
#include <stdint.h>

#include "dos/services.h"

constexpr uint16_t LEFTOVER_SETS = 256;

enum leftover_kind : char {
  LEFTOVER_NEW = '$',
  LEFTOVER_NOTE = 'N',
  LEFTOVER_OLD = 'O',
};

constexpr uint16_t LEFTOVER_PATH_SIZE = dos::PSP_TAIL_SIZE;  // a destination's path, as EXPLODE takes it

// The paths of one set's three files beside a destination.
struct set_names {
  char new_file[LEFTOVER_PATH_SIZE];
  char note[LEFTOVER_PATH_SIZE];
  char old_file[LEFTOVER_PATH_SIZE];
};

// Fills names with set n's paths beside destination; false when they would
// not fit.
bool name_set(const char* destination, uint16_t n, set_names* names);

// Length of the directory part of a path: "C:\WINDOWS\X.WAV" 11, "C:X" 2, "X" 0.
uint16_t directory_length(const char* path);

// Settles every set an interrupted run left in destination's directory:
// an old file whose note names a destination that is missing gets that
// name back; one whose destination exists (the new file took its place) is
// removed; then the set's new file and its note are removed, a new file
// without a note only once this run has expanded (expanded true: its own
// new file has the destination's name). An old file without a readable
// note, and any name outside the pattern or with bits EXPLODE never gives,
// are left alone. Whatever DOS refuses stays for the next run.
void clear_leftovers(const char* destination, bool expanded);
