// Files through DOS handles, for a program that writes a file beside
// another and puts it in its place: open, create-new, read, write-all,
// close, rename, remove, attributes, file time, and the Ctrl-C and
// critical-error state that comes with them. Every call gives a
// file_result, the DOS error code mapped in one place. Portable code over
// raw.h; only the programs that call these link them.
#pragma once
#include <stdint.h>

namespace dos {

// What a file call came to; every DOS error maps to one of these.
enum file_result : uint8_t {
  FILE_OK = 0,
  FILE_NOT_FOUND,        // no such file; its directory exists (error 2)
  FILE_PATH_NOT_FOUND,   // no such directory, or a name DOS refuses (error 3)
  FILE_EXISTS,           // create_new_file met a file of that name (error 80)
  FILE_DENIED,           // read-only, a directory, in use, no handle left, or any other refusal
  FILE_DISK_FULL,        // write_file wrote less than it was given: DOS reports a full disk so
  FILE_WRITE_PROTECTED,  // error 19, or INT 24h for a write-protected disk
  FILE_NOT_READY,        // error 21, or INT 24h for any other reason
  FILE_INTERRUPTED,      // Ctrl-C or Ctrl-Break was pressed (once catch_interrupts ran)
};

// Attribute bits of file_attributes (INT 21h AX=4300h, CX) and of a search.
constexpr uint16_t ATTRIBUTE_READ_ONLY = 0x01;
constexpr uint16_t ATTRIBUTE_HIDDEN = 0x02;
constexpr uint16_t ATTRIBUTE_SYSTEM = 0x04;
constexpr uint16_t ATTRIBUTE_DIRECTORY = 0x10;
constexpr uint16_t ATTRIBUTE_ARCHIVE = 0x20;

// A directory search: the entry last found, and the area in which DOS keeps
// the state of the search between two calls.
constexpr uint16_t FOUND_NAME_SIZE = 13;  // "NAME.EXT" and its NUL
struct file_search {
  char name[FOUND_NAME_SIZE];
  uint8_t attributes;
  uint32_t size;
  uint8_t dos_area[43];
};

// From now on Ctrl-C / Ctrl-Break (INT 23h) and critical errors (INT 24h)
// only leave a note: DOS does not end the program behind its back, and a
// critical error makes the DOS call fail instead of asking Abort, Retry,
// Fail. DOS puts the old vectors back when the program ends.
void catch_interrupts();

// Whether Ctrl-C or Ctrl-Break was pressed since catch_interrupts.
bool break_pressed();

// INT 21h AX=3D00h: opens an existing file for reading.
file_result open_file(const char* path, uint16_t* handle);

// INT 21h AH=5Bh: creates a new, empty, normal file; never takes over a
// file that is already there (FILE_EXISTS).
file_result create_new_file(const char* path, uint16_t* handle);

// INT 21h AH=3Fh: up to max bytes; *got 0 at end of file. FILE_INTERRUPTED
// when Ctrl-C has been pressed, whatever the read did.
file_result read_file(uint16_t handle, void* buffer, uint16_t max, uint16_t* got);

// INT 21h AH=40h: writes all count bytes; fewer is FILE_DISK_FULL. Each
// write lets DOS look for Ctrl-C (AH=0Bh), also with BREAK OFF, so a long
// run of writes notices it: FILE_INTERRUPTED then, whatever the write did.
file_result write_file(uint16_t handle, const void* buffer, uint16_t count);

// INT 21h AX=5701h: the date and time the file keeps when it is closed.
file_result set_file_time(uint16_t handle, uint16_t time, uint16_t date);

// INT 21h AH=3Eh. Closing a written file writes its directory entry; when
// that fails the handle may stay open, so a failed close is tried once
// more to give the handle back. The result is the first close's.
file_result close_file(uint16_t handle);

// INT 21h AH=56h: a new name in the same drive; fails when `to` exists.
file_result rename_file(const char* from, const char* to);

// INT 21h AH=41h.
file_result remove_file(const char* path);

// INT 21h AX=4300h: a file's or directory's attribute bits.
file_result file_attributes(const char* path, uint16_t* attributes);

// INT 21h AX=4301h: sets a file's attribute bits.
file_result set_file_attributes(const char* path, uint16_t attributes);

// INT 21h AH=68h: the file's size and clusters into its directory entry
// now, as a close would write them. No result: DOS before 3.3 lacks the
// call (the file is then as it was), and a disk that fails it fails the
// next write or close too, which says why (the critical error's note
// stays for that call's result).
void commit_file(uint16_t handle);

// INT 21h AH=47h: whether DOS has a drive of this letter (error 15 when not;
// it asks no disk, so a drive without its floppy exists).
bool drive_exists(char letter);

// INT 21h AH=60h: the full name DOS itself resolves path to ("A:\X.CMP" for
// "a:x.cmp" with A:\ current) into FULL_NAME_SIZE bytes. Where DOS lacks the
// call (before 3.0) or cannot resolve the name: path as it stands, upper case.
constexpr uint16_t FULL_NAME_SIZE = 128;
void full_name(const char* path, char* full);

// INT 21h AH=4Eh: the first entry matching pattern (wildcards in its last
// part) among plain files and those with the given attribute bits (hidden,
// system, directory). FILE_NOT_FOUND when none matches.
file_result find_first_file(const char* pattern, uint16_t attributes, file_search* search);

// INT 21h AH=4Fh: the next entry of the same search; FILE_NOT_FOUND at the end.
file_result find_next_file(file_search* search);

}  // namespace dos
