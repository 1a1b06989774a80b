// A freestanding 32-bit Linux program that expands one .CMP into nothing and
// prints how many bytes came out:
// the decoder compiled with EXPLODE's flags (for 32-bit instead of 16-bit
// mode), so that callgrind can count the instructions EXPLODE spends on a
// file. No libc: its own _start, and the four Linux system calls it needs
// (open, read, write, exit through int 80h) and a fifth for the window,
// so that everything callgrind counts is the decoder and this driver.
//
// usage: cmpcount32 FILE.CMP   prints the bytes expanded; exit status: the
// cmp_result (0: expanded, length and check right), 100 when the file
// cannot be opened, 101 when Linux refuses the window's descriptor;
// cmpcount32 --help prints the usage (status 0), another option is named
// with status 2.
#include <stdint.h>
#include "cmp/decode.h"
#include "dos/far_block.h"

namespace {

const int SYS_EXIT = 1;
const int SYS_READ = 3;
const int SYS_WRITE = 4;
const int SYS_OPEN = 5;
const int SYS_MODIFY_LDT = 123;
const long LDT_WRITE = 1;
const int STDOUT = 1;
const int STDERR = 2;
const int EXIT_USAGE = 2;
const int EXIT_CANNOT_OPEN = 100;
const int EXIT_NO_WINDOW = 101;

// The same thing the DOS read call is to EXPLODE: one kernel call per
// decoder request, its cost inside the kernel, which callgrind does not see.
long linux_call(long number, long a, long b, long c) {
  long result;
  asm volatile("int $0x80" : "=a"(result) : "a"(number), "b"(a), "c"(b), "d"(c) : "memory");
  return result;
}

int read_file(void* ctx, uint8_t* buffer, uint16_t max, uint16_t* got) {
  const long n = linux_call(SYS_READ, *static_cast<long*>(ctx), long(buffer), max);
  if (n < 0)
    return 1;
  *got = uint16_t(n);
  return 0;
}

// Counts and discards what it is given: the decoder checks length and
// the check itself.
int discard(void* ctx, const uint8_t*, uint16_t count) {
  *static_cast<uint32_t*>(ctx) += count;
  return 0;
}

void print_count(uint32_t n) {
  char text[12];
  char* p = text + sizeof text;
  *--p = '\n';
  do {
    *--p = char('0' + n % 10);
    n /= 10;
  } while (n != 0);
  linux_call(SYS_WRITE, STDOUT, long(p), text + sizeof text - p);
}

// EXPLODE gets the decoder's window from DOS as a block outside its own
// segment and names its segment to the decoder, which reaches it through a
// segment register. Here the block is this array and the segment a
// descriptor of the process's local descriptor table whose base is the
// array, so that the decoder's own far accesses run unchanged.
uint8_t window[uint32_t(CMP_WINDOW_PARAGRAPHS) * 16];

// The decoder's state, static as in EXPLODE.
cmp_decoder decoder;

struct linux_user_desc {
  uint32_t entry_number;
  uint32_t base_addr;
  uint32_t limit;
  uint32_t seg_32bit : 1, contents : 2, read_exec_only : 1, limit_in_pages : 1, seg_not_present : 1, useable : 1;
};

// 0 when Linux refuses the descriptor. The limit is the whole 4 GB in pages:
// valgrind checks an offset plus the base against the limit, so a 64 KB
// limit would fault there; the decoder's offsets are 16 bits anyway.
uint16_t window_selector() {
  linux_user_desc d = {};
  d.entry_number = 0;
  d.base_addr = uint32_t(window);
  d.limit = 0xFFFFF;
  d.limit_in_pages = 1;
  d.seg_32bit = 1;
  if (linux_call(SYS_MODIFY_LDT, LDT_WRITE, long(&d), sizeof d) != 0)
    return 0;
  const uint16_t LDT_BIT = 4, USER_PRIVILEGE = 3;
  return uint16_t(d.entry_number << 3 | LDT_BIT | USER_PRIVILEGE);
}

bool same_text(const char* a, const char* b) {
  while (*a != 0 && *a == *b) {
    a++;
    b++;
  }
  return *a == *b;
}

long text_length(const char* text) {
  long n = 0;
  while (text[n] != 0)
    n++;
  return n;
}

// --help: the usage on standard output and status 0; any other option
// named on standard error, status 2. A file's name never begins with '-'
// here: count_decode.sh gives paths.
[[noreturn]] void answer_option(const char* option) {
  const char USAGE[] = "usage: cmpcount32 FILE.CMP   prints the bytes expanded; status: the cmp_result\n";
  const char UNKNOWN[] = "cmpcount32: unknown option ";
  int status = 0;
  if (same_text(option, "--help") || same_text(option, "-h")) {
    linux_call(SYS_WRITE, STDOUT, long(USAGE), sizeof USAGE - 1);
  } else {
    status = EXIT_USAGE;
    linux_call(SYS_WRITE, STDERR, long(UNKNOWN), sizeof UNKNOWN - 1);
    linux_call(SYS_WRITE, STDERR, long(option), text_length(option));
    linux_call(SYS_WRITE, STDERR, long("\n"), 1);
    linux_call(SYS_WRITE, STDERR, long(USAGE), sizeof USAGE - 1);
  }
  for (;;)
    linux_call(SYS_EXIT, status, 0, 0);
}

}  // namespace

// used: only the entry's assembly calls it, which the link-time optimiser
// does not see.
extern "C" [[noreturn]] __attribute__((used)) void count_main(char** argv) {
  if (argv[1] != nullptr && argv[1][0] == '-')
    answer_option(argv[1]);
  int status = EXIT_CANNOT_OPEN;
  const uint16_t selector = window_selector();
  if (selector == 0) {
    status = EXIT_NO_WINDOW;
  } else if (argv[1] != nullptr) {
    cmp_place_window(selector);
    dos::far_flat = window;
    long handle = linux_call(SYS_OPEN, long(argv[1]), 0, 0);
    if (handle >= 0) {
      const cmp_source in = {&handle, read_file};
      uint32_t written = 0;
      const cmp_sink out = {&written, discard};
      status = cmp_decode(decoder, in, out, nullptr);
      print_count(written);
    }
  }
  for (;;)
    linux_call(SYS_EXIT, status, 0, 0);
}

// Linux starts a static program with argc at (%esp) and argv behind it.
// argv goes both in %eax and on the stack, so that count_main finds it
// whether the flags pass arguments in registers (-mregparm) or not.
asm(".globl _start\n"
    "_start:\n"
    "  leal 4(%esp), %eax\n"
    "  pushl %eax\n"
    "  call count_main\n");
