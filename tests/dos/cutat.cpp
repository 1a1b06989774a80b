// CUTAT: a DOS program of the test suite that hangs the machine at a chosen
// DOS call, to stand for the power going off at that instant.
//
//   CUTAT fn n marker     (fn in hex, n in decimal, marker a file name)
//
// stays resident with a handler on INT 21h that, on the n-th call with
// AH = fn, before DOS carries the call out: has DOSBox send what it holds
// back to floppy A:'s image, makes the empty file marker (on another drive:
// the test's sign that the moment has come), turns interrupts off and halts
// for good. What reached the disk before that is all there is; the test then
// kills DOSBox. Status 1 and nothing resident for arguments it cannot read.
#include "dos/raw.h"
#include "dos/raw_call.h"
#include "dos/services.h"
#include "tests/dos/test_raw.h"

namespace {

constexpr uint8_t DOS_INTERRUPT = 0x21;
constexpr uint16_t RESIDENT_PARAGRAPHS = 0x1000;  // the whole 64 KB segment: code, data and this stack
constexpr uint16_t MARKER_SIZE = 64;

bool is_blank(char c) { return c == ' ' || c == '\t'; }

// The next number of the tail in the given base; false when there is none
// or it does not fit 16 bits.
bool number(const char** tail, uint16_t base, uint16_t* value) {
  const char* p = *tail;
  while (is_blank(*p))
    ++p;
  uint32_t v = 0;
  int digits = 0;
  for (;; ++p, ++digits) {
    const char c = *p;
    uint16_t d;
    if (c >= '0' && c <= '9')
      d = uint16_t(c - '0');
    else if (base == 16 && c >= 'A' && c <= 'F')
      d = uint16_t(c - 'A' + 10);
    else if (base == 16 && c >= 'a' && c <= 'f')
      d = uint16_t(c - 'a' + 10);
    else
      break;
    if (d >= base)
      break;
    v = v * base + d;
    if (v > 0xFFFF)
      return false;
  }
  *tail = p;
  *value = uint16_t(v);
  return digits != 0;
}

// The next blank-separated word of the tail, into a MARKER_SIZE buffer.
bool word(const char** tail, char* out) {
  const char* p = *tail;
  while (is_blank(*p))
    ++p;
  uint16_t n = 0;
  while (*p != 0 && !is_blank(*p)) {
    if (n == MARKER_SIZE - 1)
      return false;
    out[n++] = *p++;
  }
  out[n] = 0;
  *tail = p;
  return n != 0;
}

}  // namespace

// Reached by the handler through CS, our segment: the caller's DS is unknown.
extern "C" {
__attribute__((used)) volatile uint8_t cutat_function;
__attribute__((used)) volatile uint16_t cutat_left;
__attribute__((used)) volatile uint32_t cutat_previous;  // far pointer: offset low, segment high
__attribute__((used)) uint8_t cutat_sector[512];
__attribute__((used)) char cutat_marker[MARKER_SIZE];
extern char cutat_handler[];
}

asm(".pushsection .text.cutat_handler,\"ax\",@progbits\n"
    ".code16\n"
    "cutat_handler:\n"
    "  cmpb %cs:cutat_function, %ah\n"
    "  jne 1f\n"
    "  cmpw $0, %cs:cutat_left\n"
    "  je 1f\n"
    "  decw %cs:cutat_left\n"
    "  jnz 1f\n"
    // DOSBox holds the last sector written to an image back until its next
    // access to that image; a BIOS read of the floppy's first sector sends
    // it on, so the image holds what every completed DOS call wrote.
    "  push %cs\n"
    "  pop %es\n"
    "  mov $cutat_sector, %bx\n"
    "  mov $0x0201, %ax\n"
    "  mov $0x0001, %cx\n"
    "  xor %dx, %dx\n"
    "  int $0x13\n"
    // The marker, through the DOS that was there before us: this call has
    // not entered DOS yet, so DOS may be called.
    "  push %cs\n"
    "  pop %ds\n"
    "  mov $cutat_marker, %dx\n"
    "  xor %cx, %cx\n"
    "  mov $0x3C00, %ax\n"
    "  pushf\n"
    "  lcallw *%cs:cutat_previous\n"
    "  jc 3f\n"
    "  mov %ax, %bx\n"
    "  mov $0x3E00, %ax\n"
    "  pushf\n"
    "  lcallw *%cs:cutat_previous\n"
    "3:\n"
    "  cli\n"
    "2:\n"
    "  hlt\n"
    "  jmp 2b\n"
    "1:\n"
    "  ljmpw *%cs:cutat_previous\n"
    ".code16gcc\n"
    ".popsection\n");

int program_entry() {
  const char* tail = dos::command_tail();
  uint16_t function = 0, count = 0;
  if (!number(&tail, 16, &function) || function > 0xFF || !number(&tail, 10, &count) || count == 0 ||
      !word(&tail, cutat_marker)) {
    dos::write_text("usage: CUTAT fn n marker (hang at the n-th INT 21h call with AH = fn, hex)\n");
    return 1;
  }
  cutat_function = uint8_t(function);
  cutat_left = count;
  cutat_previous = test_raw::get_vector(DOS_INTERRUPT);
  test_raw::set_vector(DOS_INTERRUPT, raw::own_segment(), raw::offset_of(cutat_handler));
  dos::flush_output();
  test_raw::stay_resident(0, RESIDENT_PARAGRAPHS);
}
