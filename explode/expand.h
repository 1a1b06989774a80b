// Expanding one .CMP file into its destination without ever leaving a
// half-written file under the destination's name.
#pragma once
#include <stdint.h>

// Exit statuses of EXPLODE.EXE, one per kind of failure.
enum explode_status : uint8_t {
  EXPLODE_OK = 0,
  EXPLODE_USAGE = 1,              // not exactly two arguments, or a name with * or ?
  EXPLODE_SOURCE_MISSING = 2,     // the .CMP cannot be found or opened
  EXPLODE_SOURCE_UNREADABLE = 3,  // reading it failed
  EXPLODE_NOT_CMP = 4,            // no .CMP signature, or a version or method this program lacks
  EXPLODE_DAMAGED = 5,            // truncated or corrupt data, wrong length or check
  EXPLODE_NO_DIRECTORY = 6,       // the destination's directory does not exist
  EXPLODE_DISK_FULL = 7,
  EXPLODE_WRITE_PROTECTED = 8,
  EXPLODE_NOT_READY = 9,       // drive not ready or another critical error
  EXPLODE_ACCESS_DENIED = 10,  // the destination is read-only, a directory, or cannot be written
  EXPLODE_INTERRUPTED = 11,    // Ctrl-C or Ctrl-Break
  EXPLODE_NO_MEMORY = 12,      // DOS cannot give the decoder's 64 KB window
};

constexpr uint16_t EXPLODE_PATH_SIZE = 128;

// Expands source into destination; first asks DOS for the decoder's window
// (CMP_WINDOW_PARAGRAPHS), and touches no file without it. On failure the temporary file is gone
// and an existing destination is as it was. *length gets the bytes written;
// *source_at_fault whether a failure lies with the source (or the memory)
// rather than with the destination.
explode_status expand_file(const char* source, const char* destination, uint32_t* length, bool* source_at_fault);

// The words for a status, for the one line EXPLODE writes.
const char* explode_reason(explode_status status);
