// The DOS services every program uses: console text in and out, keys, the
// environment, the current directory, running a command, the Windows check
// and the end of the program. Portable code over raw.h.
#pragma once
#include <stdint.h>

namespace dos {

constexpr uint16_t LINE_SIZE = 128;  // a line of at most 127 characters and a terminator
constexpr uint16_t MAX_LINE = LINE_SIZE - 1;
constexpr uint16_t MAX_PROGRAM_PATH = 125;
// The command tail DOS hands a program, PSP 80h..FFh: the count byte, at
// most 126 characters, the CR. A command run as "/c COMMAND" leaves 123.
constexpr uint16_t PSP_TAIL_SIZE = 128;
constexpr uint16_t MAX_TAIL = PSP_TAIL_SIZE - 2;
constexpr uint16_t MAX_COMMAND = MAX_TAIL - 3;

// A byte as DOS compares names and drive letters: a to z as A to Z, any
// other byte as it is.
inline char upper(char c) { return c >= 'a' && c <= 'z' ? char(c - 'a' + 'A') : c; }

// The path DOS loaded the program from; empty before DOS 3.0.
const char* program_path();

// The directory part of a program's path ("C:\DISK\", "A:\"), up to its
// last backslash, into PROGRAM_DIR_SIZE characters; empty when the path is
// not a full name (before DOS 3.0 there is none).
constexpr uint16_t PROGRAM_DIR_SIZE = MAX_PROGRAM_PATH + 1;
void take_program_dir(const char* path, char* dir);

// The current drive's letter ('A'), and the drive made current: a letter
// DOS does not know leaves the current drive as it was.
char current_drive();
void select_drive(char letter);

// Makes the directory current on its drive; the current drive stays.
// 0 on success, -1 when it cannot be made current (then nothing changed).
int change_directory(const char* path);

// "X:\" and the 80 bytes 47h may write: the longest full name a DOS keeps
// for a current directory (MS-DOS 66 characters, DOSBox 82), and a
// terminator.
constexpr uint16_t FULL_DIR_SIZE = 3 + 80;

// The full name of the current directory of a drive ('C', or 0 for the
// current drive) into FULL_DIR_SIZE characters: "C:\WIN31", "C:\" for the
// root, the letter in upper case. 0 on success; -1 when DOS cannot say (no
// such drive) or gives a name that does not end within those 80 bytes (it
// is never cut), full then empty.
int current_directory(char drive, char* full);

// Whether path names a file (not a directory) DOS can find (4300h).
bool file_exists(const char* path);

// Writes format to standard output with each "%s" replaced by the next text,
// LF as CR LF. Shown at once on a character device; to a file it is held in
// 512 bytes and written when full, before run_command and at end_program.
void write_text(const char* format, const char* text1 = nullptr, const char* text2 = nullptr);

// Writes out what write_text holds.
void flush_output();

// Reads one line from standard input into a LINE_SIZE buffer, CR dropped,
// LF not stored, cut to 127 characters (the rest of the line is read and
// dropped). 0 when a line was read; -1 at end of input with nothing read,
// the buffer then untouched. A line that runs on for 32768 characters
// without its LF ends the input: -1, then and for every later call.
int read_line(char* line);

// One key from standard input, not echoed: 0 to 255, 0 for a key without a
// character code. At the end of a redirected file there is no key: NO_KEY.
constexpr int NO_KEY = 0;
int read_key();

// Whether standard input is a redirected file at its end: no key or line
// can come any more.
bool input_ended();

// Reads at most size - 1 bytes of a small file into buffer, NUL-ended:
// their count, or -1 when it cannot be read (missing, no disk in the
// drive: a critical error fails the call instead of asking at the console).
int read_small_file(const char* path, char* buffer, uint16_t size);

// The value of the first environment entry whose name is exactly `name`
// (case counts), maybe empty; nullptr when absent or when name is empty.
const char* lookup_env(const char* name);

// Runs command through the command interpreter that COMSPEC names and waits
// for it. 0 when the interpreter ran (whatever it returned); RUN_NO_MEMORY
// when memory ran short for it (its environment, or 4B00h's error 8: the
// interpreter is there but does not fit); -1 when COMSPEC is unset, the
// command is longer than MAX_COMMAND or DOS cannot start the interpreter.
constexpr int RUN_NO_MEMORY = -2;
int run_command(const char* command);

// Runs the program at path itself (4B00h, no command interpreter) with a
// copy of this program's environment and no arguments, and waits for it. 0
// with *ended the 4Dh word (AL the child's return code, AH how it ended:
// RUN_ENDED, or 1 Ctrl-C, 2 a critical error, 3 resident); RUN_NO_MEMORY
// when DOS has not the memory to load it; -1 when DOS cannot start it.
constexpr uint8_t RUN_ENDED = 0;
int run_program_file(const char* path, uint16_t* ended);

// Whether DOS has a free block of at least that many paragraphs (48h), or
// cannot say.
bool memory_free(uint16_t paragraphs);

// A block of paragraphs * 16 bytes outside the program's segment (DOS
// memory, INT 21h AH=48h): 0 with its segment, -1 when DOS has not that
// much free. DOS frees it when the program ends; release_block gives it
// back earlier.
int allocate_block(uint16_t paragraphs, uint16_t* segment);
void release_block(uint16_t segment);

// The program's arguments: the command tail DOS gives it, without its CR.
const char* command_tail();

// INT 2Fh AX=1600h: AX as it comes back.
uint16_t query_windows_mode();

// Writes pending output and ends the program with the low 8 bits of status.
[[noreturn]] void end_program(int status);

}  // namespace dos

// Each program defines its entry; returning from it ends the program as
// end_program does.
int program_entry();

// Runs in place of program_entry when DOS cannot give the program its 64 KB
// segment at start (paragraphs of it); it must end the program. A program
// that does not define its own ends with "Abnormal program termination"
// on standard error and status 3.
[[noreturn]] void program_memory_short(uint16_t paragraphs);
