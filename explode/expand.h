// Expanding one .CMP file into its destination without ever leaving a
// half-written file under the destination's name.
#pragma once
#include <stdint.h>

#include "dos/services.h"

// Exit statuses of EXPLODE.EXE, one per kind of failure.
enum explode_status : uint8_t {
  EXPLODE_OK = 0,
  EXPLODE_USAGE = 1,              // not two arguments, a name with * or ?, or one file named twice
  EXPLODE_SOURCE_MISSING = 2,     // the .CMP cannot be found or opened
  EXPLODE_SOURCE_UNREADABLE = 3,  // reading it failed
  EXPLODE_NOT_CMP = 4,            // no .CMP signature, or a version or method this program lacks
  EXPLODE_DAMAGED = 5,            // truncated or corrupt data, wrong length or check
  EXPLODE_NO_DIRECTORY = 6,       // the destination's directory does not exist
  EXPLODE_DISK_FULL = 7,
  EXPLODE_WRITE_PROTECTED = 8,
  EXPLODE_NOT_READY = 9,        // drive not ready or another critical error
  EXPLODE_ACCESS_DENIED = 10,   // the destination is read-only, a directory, or cannot be written
  EXPLODE_INTERRUPTED = 11,     // Ctrl-C or Ctrl-Break
  EXPLODE_NO_MEMORY = 12,       // DOS cannot give the 64 KB segment or the decoder's window
  EXPLODE_DIRECTORY_FULL = 13,  // the destination's directory has no room for another name
  EXPLODE_NO_DRIVE = 14,        // the source's or the destination's drive does not exist
  // EXPLODE.EXE itself is damaged: the packed program's stub
  // (dos/packed_stub.S) ends with it before any of this code exists.
  EXPLODE_PROGRAM_DAMAGED = 15,
};

// A path of either argument: no word of the command tail is longer.
constexpr uint16_t EXPLODE_PATH_SIZE = dos::PSP_TAIL_SIZE;

// The new file is committed (INT 21h AH=68h) once, after its first write:
// its directory entry then holds its first cluster, so that a power cut
// leaves a chain that the next run's removal of the file frees whole (DOS
// frees a file's clusters by following its FAT chain from that cluster,
// whatever size the entry says). A commit writes what a close writes, so
// more of them would only keep the entry's size nearer the chain's, for
// no cluster saved (bench/install_time.py prices the one).
constexpr uint16_t EXPLODE_COMMITS_PER_FILE = 1;

// What a failure says beside its status: the file at fault (the source for
// what lies with it and for memory, else the destination), and the figure
// or drive its reason names ("12" KB of memory, "Q:"), NUL-terminated.
struct explode_failure {
  bool source_at_fault;
  char detail[6];
};

// Expands source into destination: reads the header, then asks DOS for the
// window the file's method needs (cmp_window_paragraphs), and touches no
// file without it. On failure the temporary file is gone and an existing
// destination is as it was.
explode_status expand_file(const char* source, const char* destination, explode_failure* failure);

// The words for a status, for the one line EXPLODE writes; a %s in them
// stands for the failure's detail.
const char* explode_reason(explode_status status);

// KB (rounded up) of up to 64 KB of paragraphs, in decimal, into detail.
void kilobytes_text(uint16_t paragraphs, char* detail);
