// The test helpers' own raw DOS calls (test_raw.h), in the style of
// dos/raw_dos.cpp: every register an interrupt uses is an operand or a
// clobber, and the carry flag comes back as an output and through
// raw::result (dos/raw_call.h).
#include "tests/dos/test_raw.h"

#include "dos/raw.h"
#include "dos/raw_call.h"

using raw::offset_of;
using raw::result;

// Read by the handler, which runs with whatever DS its caller had, so it
// reaches them through CS, our segment.
extern "C" {
__attribute__((used)) volatile uint16_t test_mux_answer;
__attribute__((used)) volatile uint16_t test_mux_count;
__attribute__((used)) volatile uint8_t test_mux_answers;
__attribute__((
    used)) volatile uint32_t test_mux_previous;  // offset in the low word, segment in the high: a far pointer
extern char test_mux_handler[];
}

// AX=1600h: counted, then answered with IRET (the caller's flags come back
// as they were) or passed on. Anything else goes to the previous handler
// untouched, so DOS and DOSBox keep their own multiplex services.
asm(".pushsection .text.test_mux_handler,\"ax\",@progbits\n"
    ".code16\n"
    "test_mux_handler:\n"
    "  cmpw $0x1600, %ax\n"
    "  jne 1f\n"
    "  incw %cs:test_mux_count\n"
    "  cmpb $0, %cs:test_mux_answers\n"
    "  je 1f\n"
    "  movw %cs:test_mux_answer, %ax\n"
    "  iret\n"
    "1:\n"
    "  ljmpw *%cs:test_mux_previous\n"
    ".code16gcc\n"
    ".popsection\n");

extern "C" {
__attribute__((used)) volatile uint16_t test_long_min;
__attribute__((used)) volatile uint32_t test_dos_previous;
extern char test_long_directory_handler[];
}

// AH=3Bh with a path of test_long_min characters or more: return at once
// with carry clear in the flags the caller gets back. Everything else, and
// shorter paths, go to the previous handler with every register as it came.
asm(".pushsection .text.test_long_directory_handler,\"ax\",@progbits\n"
    ".code16\n"
    "test_long_directory_handler:\n"
    "  cmpb $0x3B, %ah\n"
    "  jne 3f\n"
    "  push %si\n"
    "  push %cx\n"
    "  mov %dx, %si\n"
    "  xor %cx, %cx\n"
    "1:\n"
    "  cmpb $0, (%si)\n"
    "  je 2f\n"
    "  inc %si\n"
    "  inc %cx\n"
    "  cmp %cs:test_long_min, %cx\n"
    "  jb 1b\n"
    "  pop %cx\n"
    "  pop %si\n"
    "  push %bp\n"
    "  mov %sp, %bp\n"
    "  andw $0xFFFE, 6(%bp)\n"  // the caller's FLAGS behind BP, IP and CS: carry off
    "  pop %bp\n"
    "  iret\n"
    "2:\n"
    "  pop %cx\n"
    "  pop %si\n"
    "3:\n"
    "  ljmpw *%cs:test_dos_previous\n"
    ".code16gcc\n"
    ".popsection\n");

namespace test_raw {

uint32_t get_vector(uint8_t number) {
  uint16_t ax = uint16_t(0x3500 | number), bx = 0, segment = 0;
  asm volatile("pushw %%es; int $0x21; movw %%es, %[seg]; popw %%es"
               : "+a"(ax), "+b"(bx), [seg] "=r"(segment)
               :
               : "memory", "cc");
  return uint32_t(segment) << 16 | bx;
}

void set_vector(uint8_t number, uint16_t segment, uint16_t offset) {
  uint16_t ax = uint16_t(0x2500 | number);
  asm volatile("pushw %%ds; movw %[seg], %%ds; int $0x21; popw %%ds"
               : "+a"(ax)
               : [seg] "r"(segment), "d"(offset)
               : "memory", "cc");
}

uint16_t duplicate(uint16_t handle, uint16_t* copy) {
  uint16_t ax = 0x4500;
  bool carry;
  asm volatile("stc; int $0x21" : "+a"(ax), "=@ccc"(carry) : "b"(handle) : "memory");
  *copy = carry ? 0xFFFF : ax;
  return result(carry, ax);
}

uint16_t force_duplicate(uint16_t handle, uint16_t target) {
  uint16_t ax = 0x4600;
  bool carry;
  asm volatile("stc; int $0x21" : "+a"(ax), "=@ccc"(carry) : "b"(handle), "c"(target) : "memory");
  return result(carry, ax);
}

uint16_t largest_free_block() {
  uint16_t ax = 0x4800, bx = 0xFFFF;
  bool carry;
  asm volatile("stc; int $0x21" : "+a"(ax), "+b"(bx), "=@ccc"(carry) : : "memory");
  // A DOS that grants a megabyte has handed it over: give it back.
  if (!carry) {
    raw::release(ax);
    return 0xFFFF;
  }
  return bx;
}

void hook_mux(bool answer, uint16_t ax) {
  test_mux_answer = ax;
  test_mux_answers = answer ? 1 : 0;
  test_mux_count = 0;
  test_mux_previous = get_vector(MULTIPLEX_INTERRUPT);
  set_vector(MULTIPLEX_INTERRUPT, raw::own_segment(), offset_of(test_mux_handler));
}

void unhook_mux() {
  const uint32_t previous = test_mux_previous;
  set_vector(MULTIPLEX_INTERRUPT, uint16_t(previous >> 16), uint16_t(previous));
}

uint16_t mux_calls() { return test_mux_count; }

void hook_long_directories(uint16_t min_length) {
  test_long_min = min_length;
  test_dos_previous = get_vector(DOS_INTERRUPT);
  set_vector(DOS_INTERRUPT, raw::own_segment(), offset_of(test_long_directory_handler));
}

void stay_resident(uint8_t status, uint16_t paragraphs) {
  asm volatile("int $0x21" : : "a"(uint16_t(0x3100 | status)), "d"(paragraphs) : "memory");
  __builtin_unreachable();
}

uint8_t push_key(uint16_t key) {
  uint16_t ax = 0x0500;
  asm volatile("int $0x16" : "+a"(ax) : "c"(key) : "memory", "cc");
  return uint8_t(ax);
}

void timer_rate_mode() {
  // Channel 0, low byte then high byte, mode 2, binary; 0 0 is 65536.
  asm volatile(
      "pushfw; cli\n"
      "movb $0x34, %%al; outb %%al, $0x43\n"
      "xorb %%al, %%al; outb %%al, $0x40; outb %%al, $0x40\n"
      "popfw"
      :
      :
      : "ax", "memory", "cc");
}

void read_timer(uint32_t* ticks, uint16_t* clocks) {
  uint16_t count, irr, low, high;
  asm volatile(
      "pushfw; cli\n"
      "xorb %%al, %%al; outb %%al, $0x43\n"  // latch channel 0's count
      "inb $0x40, %%al; movb %%al, %%cl\n"
      "inb $0x40, %%al; movb %%al, %%ch\n"
      "movb $0x0A, %%al; outb %%al, $0x20\n"  // the 8259's next read: its request register
      "inb $0x20, %%al; movb %%al, %%dl\n"
      "pushw %%es; movw $0x40, %%bx; movw %%bx, %%es\n"
      "movw %%es:0x6C, %%si; movw %%es:0x6E, %%di\n"
      "popw %%es; popfw"
      : "=c"(count), "=d"(irr), "=S"(low), "=D"(high)
      :
      : "ax", "bx", "memory", "cc");
  // The count runs down from 65536 (read as 0) to 1.
  const uint16_t since = uint16_t(0 - count);
  uint32_t t = uint32_t(high) << 16 | low;
  // IRQ 0 raised in the first half of the count: the tick came before the
  // latch and its handler has not run; raised late in it, it came after.
  if ((irr & 1) != 0 && since < 0x8000)
    ++t;
  *ticks = t;
  *clocks = since;
}

}  // namespace test_raw
