// A simulated DOS for the host tests: it stands in for the raw DOS calls of
// dos/raw.h at link time and keeps a small model of drives, directories,
// files, the environment, the console and the memory, with knobs to make
// any call fail.
#pragma once
#include <cstdint>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace sim {

// Thrown by raw::terminate; carries the status handed to DOS.
struct exited {
  int status;
};

// Thrown when the power goes (cut_at_call): nothing of the program runs on.
struct power_cut {};

// Thrown where DOS would ask Abort, Retry, Fail at the console because no
// handler of the program's took a critical error: a redirected run would
// wait there for a key that never comes.
struct prompt_left_waiting {
  std::string what;
};

// What run_program returns when the power went during the run.
constexpr int CUT = -1;

// The raw calls that make a DOS request, for fault injection: one list, so
// that a sweep over every call also covers one added later. Each of them
// counts itself under its name here; the memory copies, own_segment,
// terminate and the Ctrl-C and critical-error handlers, poll and notes
// cannot fail and are not in it.
// clang-format off
#define SIM_RAW_CALLS(X) \
  X(get_version) \
  X(change_dir) \
  X(current_drive) \
  X(current_dir) \
  X(read) \
  X(write) \
  X(seek) \
  X(device_info) \
  X(read_char) \
  X(switch_char) \
  X(allocate) \
  X(release) \
  X(resize) \
  X(exec) \
  X(child_status) \
  X(mux_1600) \
  X(input_status) \
  X(largest_block) \
  X(select_drive) \
  X(open) \
  X(create) \
  X(create_new) \
  X(close) \
  X(remove) \
  X(rename) \
  X(get_attributes) \
  X(set_file_time) \
  X(find_first) \
  X(find_next) \
  X(set_attributes) \
  X(commit) \
  X(truename)
// clang-format on

#define SIM_CALL_ENUMERATOR(name) name,
enum class call { SIM_RAW_CALLS(SIM_CALL_ENUMERATOR) };
#undef SIM_CALL_ENUMERATOR

#define SIM_CALL_VALUE(name) call::name,
constexpr call EVERY_CALL[] = {SIM_RAW_CALLS(SIM_CALL_VALUE)};
#undef SIM_CALL_VALUE

// The call's name as in raw.h, for test traces.
const char* name_of(call c);

struct exec_record {
  std::string program;
  std::string tail;                  // the bytes of the command tail, count byte to CR
  std::vector<uint8_t> environment;  // the whole block given to the child
};

struct file {
  std::vector<uint8_t> data;
  uint16_t attributes = 0;
  uint16_t time = 0, date = 0;
  // Clusters of its FAT chain past its size: what the power going left of
  // a file open for writing whose entry held a first cluster. Removing the
  // file frees them with it.
  uint32_t chain_beyond = 0;
};

constexpr uint16_t OWN_SEGMENT = 0x1000;
constexpr uint16_t ENV_SEGMENT = 0x0F00;

struct machine {
  // Console and standard handles.
  std::string input;  // what handle 0 delivers
  size_t input_position = 0;
  bool input_is_device = false;  // a console returns one line per read
  size_t max_read = 0;           // at most this many bytes per read (0: as asked)
  bool input_seek_fails = false;
  // Reading a redirected file at its end (3Fh or 07h) raises a critical
  // error, "Out of input", as MS-DOS 4.00 does; DOSBox returns end of file
  // (3Fh) or garbage (07h).
  bool input_end_is_critical = false;
  std::function<void(machine&)> on_key;  // called as 07h takes a key, before it does (a disk swapped)
  std::string output;                    // what handle 1 received
  std::vector<size_t> output_writes;     // size of each write to handle 1
  bool output_is_device = true;
  long output_room = -1;     // bytes handle 1 can still take (-1: no limit)
  std::string error_output;  // handle 2

  // Directories: upper case, with drive, no trailing backslash ("C:\WINDOWS").
  std::set<std::string> directories = {"A:\\", "C:\\"};
  char current_drive = 'C';
  std::map<char, std::string> current_dir;  // per drive, "\" or "\WINDOWS"
  std::map<std::string, file> files;        // full upper-case path -> file
  std::map<char, long> free_space;          // bytes left on a drive (absent: no limit)
  std::map<char, size_t> root_entries;      // names a drive's root directory holds at most (absent: no limit)
  std::set<char> write_protected;
  std::set<char> not_ready;  // no disk in the drive: its file calls raise a critical error
  // Clusters, for what a power cut leaves. A write's new clusters reach
  // the disk's FAT by the file's next write at the latest (DOS needs the
  // buffer); the directory entry gets the size and the first cluster at a
  // commit (68h) or the close. When the power goes, an open file whose
  // entry holds no cluster yet loses every cluster its chain has in the
  // disk's FAT: lost_clusters, which no removal frees (CHKDSK /F does).
  uint32_t cluster_bytes = 512;
  long lost_clusters = 0;
  // 60h's answer for a name DOS resolves elsewhere (SUBST, JOIN, a
  // network drive): resolved full name -> the name 60h gives.
  std::map<std::string, std::string> truename_of;
  bool empty_dir_is_current = false;  // 3Bh takes "" as the current directory, as some DOS versions do
  bool lax_directory_names = false;   // 3Bh takes names with any character, as a redirector might
  // 3Bh, 43h and 56h (its old name) take a last part with * or ? as the
  // first entry that matches it, as DOSBox does; 56h's new name is taken
  // as it stands.
  bool wildcards_match = false;

  // The environment block the program starts with, laid out as DOS does.
  std::vector<uint8_t> environment;
  uint16_t version = 0x0005;  // AL major, AH minor: DOS 5.0 (60h from 3.0 on, 68h from 3.30)
  char switch_character = '/';
  uint16_t mux_answer = 0x1600;  // AX after INT 2Fh AX=1600h (no handler)
  int mux_calls = 0;

  // Memory.
  bool memory_short = false;  // 4Ah cannot grow the block to 64 KB
  long free_paragraphs = 0x8000;
  std::map<uint16_t, std::vector<uint8_t>> blocks;  // allocated segment -> bytes
  uint16_t next_segment = 0x3000;

  // Children.
  std::vector<exec_record> execs;
  uint16_t exec_error = 0;                                           // DOS error 4B00h gives (0: the child runs)
  std::function<uint16_t(const std::string& program)> exec_refuses;  // the same, program by program
  uint16_t child_ended = 0;                                 // what 4Dh gives: AH how the child ended, AL its code
  std::function<void(machine&, const exec_record&)> child;  // what the child does

  // Faults: fail the n-th raw call (counting from 1) or every call of one kind.
  long calls = 0;
  long fail_at_call = 0;
  std::set<long> fail_at_calls;  // these calls fail too (counting from 1)
  std::set<call> failing;
  uint16_t fault_error = 5;  // the DOS error a failed call gives: access denied
  std::vector<call> failed;  // the calls that were made to fail
  std::vector<call> made;    // every call made, in order (made[n - 1] is call n)
  // The power goes as the n-th raw call begins: that call and nothing after
  // it happens. The disk keeps what DOS had written: a file closed before
  // keeps its bytes, a file still open only what its directory entry held
  // when it was created or opened (or last committed or closed), and a
  // rename or removal that completed stays. reboot() then starts a fresh
  // program on that disk.
  long cut_at_call = 0;
  bool break_pressed = false;  // Ctrl-C seen by the INT 23h handler
  long break_at_call = 0;      // Ctrl-C pressed as the n-th raw call begins
  // Ctrl-C typed as the n-th raw call begins with BREAK OFF: DOS sees it
  // (and the INT 23h handler notes it) only at the program's next 0Bh.
  long break_typed_at_call = 0;
  bool break_typed = false;
  int break_polls = 0;          // times the program let DOS look for Ctrl-C
  bool critical_error = false;  // INT 24h answered "fail"
  uint8_t critical_code = 0;    // its DI: 0 write-protected, 2 not ready
  std::string command_tail;     // the program's arguments, as DOS puts them at PSP 81h
  bool handlers_installed = false;
  int critical_catches = 0;  // catch_critical_errors without its release yet
  int critical_releases = 0;
};

machine& dos();

// A fresh machine: C:\ current on drive C:, nothing else.
void reset();

// The machine switched on again after a cut or an end: the disks as they
// were left (directories, files, free space, write protection) and DOS's
// version and environment; everything else as after reset().
void reboot();

// Builds the environment block: the strings in order, then, when path is
// given, the word 1 and the program path.
std::vector<uint8_t> environment_block(const std::vector<std::string>& strings, const char* path = "A:\\WAVINST.EXE");

// What the power going does to the disk (run_program calls it on a cut):
// each open file falls back to its directory entry, its clusters in the
// FAT then lost or beyond its size (cluster_bytes above), no handle is left.
void power_off();

// Clusters in the FAT that no file's size accounts for: lost ones and
// those beyond the files' sizes, as CHKDSK counts them.
long stray_clusters();

// Runs the program the test binary links (program_entry) through the same
// start-up and end as on DOS; returns its exit status, or CUT when the
// power went during the run.
int run_program();

// The strings of an environment block as given to a child, for checks.
std::vector<std::string> strings_of(const std::vector<uint8_t>& block);

// Full upper-case path of a directory or file name as DOS would resolve it.
std::string resolve(const std::string& name);

}  // namespace sim
