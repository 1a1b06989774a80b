// Raw MS-DOS calls: one typed function per DOS service, nothing more.
// The DOS build implements them with inline assembly (raw_dos.cpp); the host
// tests link a simulated DOS in their place (tests/host/sim_dos.cpp).
// Every call that can fail returns 0 or the DOS error code (AX with carry
// set); results come back through out-parameters.
#pragma once
#include <stdint.h>

namespace raw {

constexpr uint16_t STDIN = 0;
constexpr uint16_t STDOUT = 1;
constexpr uint16_t STDERR = 2;

constexpr uint16_t DEVICE_INFO_IS_DEVICE = 0x80;  // 4400h DX bit 7

// DOS error codes the callers look at.
constexpr uint16_t ERROR_FILE_NOT_FOUND = 2;
constexpr uint16_t ERROR_PATH_NOT_FOUND = 3;
constexpr uint16_t ERROR_ACCESS_DENIED = 5;
constexpr uint16_t ERROR_NO_MEMORY = 8;
constexpr uint16_t ERROR_WRITE_PROTECT = 19;
constexpr uint16_t ERROR_NOT_READY = 21;
constexpr uint16_t ERROR_NO_MORE_FILES = 18;
constexpr uint16_t ERROR_INVALID_DRIVE = 15;
constexpr uint16_t ERROR_FILE_EXISTS = 80;
constexpr uint16_t ERROR_FAIL_ON_INT24 = 83;

constexpr uint8_t OPEN_READ = 0x00;            // 3Dh AL: read access
constexpr uint8_t CRITICAL_WRITE_PROTECT = 0;  // INT 24h DI: the disk is write-protected

// INT 21h AH=30h: AL = major, AH = minor version.
uint16_t get_version();

// INT 21h AH=3Bh: change the current directory of the drive the path names.
uint16_t change_dir(const char* path);

// What 47h writes at most, terminator included: MS-DOS 64 bytes, DOSBox 80
// (it lets a current directory grow to 79 characters).
constexpr uint16_t CURRENT_DIR_SIZE = 80;

// INT 21h AH=19h: the current drive, 0 = A:.
uint8_t current_drive();

// INT 21h AH=47h: the current directory of a drive (0 the current one,
// 1 = A:) into CURRENT_DIR_SIZE bytes, without drive and leading backslash
// ("" for the root). 0 or the DOS error code (15: no such drive).
uint16_t current_dir(uint8_t drive, char* buffer);

// INT 21h AH=3Fh / 40h: read or write through a handle.
uint16_t read(uint16_t handle, void* buffer, uint16_t count, uint16_t* done);
uint16_t write(uint16_t handle, const void* buffer, uint16_t count, uint16_t* done);

// INT 21h AH=42h: move the file pointer; origin 0 start, 1 current, 2 end.
uint16_t seek(uint16_t handle, uint8_t origin, int32_t offset, uint32_t* position);

// INT 21h AX=4400h: device information word of a handle.
uint16_t device_info(uint16_t handle, uint16_t* info);

// INT 21h AH=07h: one character from standard input, no echo, no Ctrl-C check.
uint8_t read_char();

// INT 21h AX=3700h: the switch character (DL); '/' where DOS does not say.
char switch_char();

// INT 21h AH=48h / 49h / 4Ah: memory blocks, in paragraphs.
uint16_t allocate(uint16_t paragraphs, uint16_t* segment);
uint16_t release(uint16_t segment);
uint16_t resize(uint16_t segment, uint16_t paragraphs);

// Memory outside the program's own segment (environment, PSP fields of
// other blocks, the child's environment block).
void far_read(uint16_t segment, uint16_t offset, void* buffer, uint16_t count);
void far_write(uint16_t segment, uint16_t offset, const void* buffer, uint16_t count);

// The program's own segment: the PSP is at offset 0 of it.
uint16_t own_segment();

// INT 21h AX=4B00h: load and run a program with the given environment
// segment and command tail (count byte, text, CR), which lives in the
// program's own segment. Returns when the child has ended.
uint16_t exec(const char* program, uint16_t environment, const uint8_t* tail);

// INT 21h AH=4Dh: return code (AL) and how the child ended (AH).
uint16_t child_status();

// INT 21h AX=4406h: whether an input handle has a byte to give. For a file
// it is false at its end, where MS-DOS's 3Fh and 07h would raise a critical
// error ("Out of input") and DOSBox's 07h hands back garbage.
uint16_t input_status(uint16_t handle, bool* ready);

// INT 21h AH=48h with BX = FFFFh: the largest block DOS could give, in
// paragraphs.
uint16_t largest_block(uint16_t* paragraphs);

// INT 21h AH=0Eh: make a drive current (0 = A:).
void select_drive(uint8_t drive);

// Our INT 24h handler of install_break_handlers alone, for the span of a
// few calls (INT 21h AH=35h keeps the one in place, 25h sets ours and puts
// it back): a critical error then fails the call instead of asking Abort,
// Retry, Fail at the console, while children started outside the span get
// DOS's and their own handling.
void catch_critical_errors();
void release_critical_errors();

// INT 2Fh AX=1600h: Windows enhanced-mode installation check; AX as it comes back.
uint16_t mux_1600();

// INT 21h AH=4Ch: end the program with a return code.
[[noreturn]] void terminate(uint8_t status);

// Files, for the file service (files.h) and the test programs.
uint16_t open(const char* path, uint8_t mode, uint16_t* handle);               // 3Dh
uint16_t create(const char* path, uint16_t attributes, uint16_t* handle);      // 3Ch
uint16_t create_new(const char* path, uint16_t attributes, uint16_t* handle);  // 5Bh
uint16_t close(uint16_t handle);                                               // 3Eh
uint16_t remove(const char* path);                                             // 41h
uint16_t rename(const char* from, const char* to);                             // 56h
uint16_t get_attributes(const char* path, uint16_t* attributes);               // 4300h
uint16_t set_file_time(uint16_t handle, uint16_t time, uint16_t date);         // 5701h
uint16_t set_attributes(const char* path, uint16_t attributes);                // 4301h
// INT 21h AH=68h (DOS 3.3 and later): writes the file's buffers and its
// directory entry (size, first cluster) as a close would, keeping it open.
uint16_t commit(uint16_t handle);
// INT 21h AH=60h (DOS 3.0 and later): the full name DOS itself resolves
// path to (drive, root, upper case, SUBST and JOIN undone) into
// TRUENAME_SIZE bytes.
constexpr uint16_t TRUENAME_SIZE = 128;
uint16_t truename(const char* path, char* full);

// The disk transfer area as INT 21h AH=4Eh / 4Fh fill it: DOS keeps the
// state of the search in its first 21 bytes, so find_next takes the same one.
struct find_data {
  uint8_t search[21];
  uint8_t attributes;
  uint16_t time, date;
  uint32_t size;
  char name[13];  // "NAME.EXT", NUL-terminated
} __attribute__((packed));

// INT 21h AH=1Ah then 4Eh: the first directory entry matching the pattern
// (wildcards in the last part) among plain files and those with the given
// attribute bits (hidden, system, directory). 18 when there is none.
uint16_t find_first(const char* pattern, uint16_t attributes, find_data* found);
// INT 21h AH=1Ah then 4Fh: the next one of the same search.
uint16_t find_next(find_data* found);

// INT 23h (Ctrl-C / Ctrl-Break) and INT 24h (critical error) handlers that
// only note what happened: Ctrl-C is then ignored by DOS and a critical error
// makes the DOS call fail (error 83 on DOS 3.1 and later) instead of asking
// Abort, Retry, Fail. DOS puts the old vectors back when the program ends.
void install_break_handlers();
// INT 21h AH=0Bh: DOS looks for Ctrl-C here even with BREAK OFF, so a long
// run of file I/O still notices it.
void poll_break();
bool break_seen();
bool critical_error_seen();
uint8_t critical_error_code();  // DI of the last INT 24h: 0 write-protected, 2 not ready...
void clear_critical_error();

}  // namespace raw
