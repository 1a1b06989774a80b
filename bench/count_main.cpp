// A freestanding 32-bit Linux program that expands one .CMP into nothing and
// prints how many bytes came out:
// the decoder compiled with EXPLODE's flags (for 32-bit instead of 16-bit
// mode), so that callgrind can count the instructions EXPLODE spends on a
// file. No libc: its own _start, and the four Linux system calls it needs
// (open, read, write, exit through int 80h), so that everything callgrind counts is
// the decoder and this driver.
//
// usage: cmpcount32 FILE.CMP   prints the bytes expanded; exit status: the
// cmp_result (0: expanded, length and CRC-32 right), 100 when the file
// cannot be opened.
#include <stdint.h>
#include "cmp/decode.h"

namespace {

const int SYS_EXIT = 1;
const int SYS_READ = 3;
const int SYS_WRITE = 4;
const int SYS_OPEN = 5;
const int STDOUT = 1;
const int EXIT_CANNOT_OPEN = 100;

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
// CRC-32 itself.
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

}  // namespace

extern "C" [[noreturn]] void count_main(char** argv) {
  int status = EXIT_CANNOT_OPEN;
  if (argv[1] != nullptr) {
    long handle = linux_call(SYS_OPEN, long(argv[1]), 0, 0);
    if (handle >= 0) {
      const cmp_source in = {&handle, read_file};
      uint32_t written = 0;
      const cmp_sink out = {&written, discard};
      status = cmp_decode(in, out, nullptr);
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
