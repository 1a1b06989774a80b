// The raw DOS calls of raw.h for the real machine: the only place with
// inline assembly for a DOS call (start_dos.cpp has the entry code,
// far_block.h the far copies, and the check's sums and the audio decoder have
// their inner loops, none of them an interrupt). Every register an interrupt uses is an operand or a
// clobber; the carry flag comes back as an output and becomes the DOS error
// code here and nowhere else.
#include "raw.h"

#include "raw_call.h"

namespace {

// The block DOS reads at ES:BX for function 4B00h: seven words in DOS's own order, each far
// pointer stored offset first, so fields must not be reordered or widened.
struct exec_parameters {
  uint16_t environment;
  uint16_t tail_offset, tail_segment;
  uint16_t fcb1_offset, fcb1_segment;
  uint16_t fcb2_offset, fcb2_segment;
};
exec_parameters exec_block;

// Offsets of the two default FCBs in the PSP. They work with our own segment because the PSP lies
// at offset 0 of it.
constexpr uint16_t PSP_FCB1 = 0x5C;
constexpr uint16_t PSP_FCB2 = 0x6C;

}  // namespace

// Written by code that runs with unknown DS (interrupt handlers, the return
// from a child), so it addresses them through CS, which is our segment.
// used: the link-time optimiser sees no reference from the assembly and
// would drop or rename them.
extern "C" {
// SS and ESP wait here while a child runs, since no register can be relied on to bring them back.
// There is one copy, so exec cannot be nested within this program.
__attribute__((used)) uint32_t raw_exec_saved_esp;
__attribute__((used)) uint16_t raw_exec_saved_ss;
__attribute__((used)) uint16_t raw_exec_ax;
__attribute__((used)) uint8_t raw_exec_carry;
// Set inside an interrupt, hence volatile. No function here resets it, so one Ctrl-C stays on
// record until the program ends.
__attribute__((used)) volatile uint8_t raw_break_flag;
__attribute__((used)) volatile uint8_t raw_critical_flag;
// Low byte of DI as DOS passes it to INT 24h. It means something only while raw_critical_flag is
// set.
__attribute__((used)) volatile uint8_t raw_critical_code;
}

namespace {
uint16_t saved_critical_offset, saved_critical_segment;  // INT 24h while ours stands in
}

// INT 23h: note Ctrl-C and return with IRET, so DOS goes on with the call.
// INT 24h: note the critical error and answer "fail" (AL = 3), so the DOS
// call returns error 83 instead of asking the user.
asm(".pushsection .text.raw_handlers,\"ax\",@progbits\n"
    ".code16\n"
    "raw_break_handler:\n"
    "  movb $1, %cs:raw_break_flag\n"
    "  iret\n"
    "raw_critical_handler:\n"
    "  movb $1, %cs:raw_critical_flag\n"
    "  push %ax\n"
    "  mov %di, %ax\n"
    "  movb %al, %cs:raw_critical_code\n"
    "  pop %ax\n"
    "  movb $3, %al\n"
    "  iret\n"
    ".code16gcc\n"
    ".popsection\n");

namespace raw {

// AL is the major and AH the minor version: DOS 3.30 gives 1E03h, so the low byte is 3. BX and CX
// are operands because DOS overwrites both.
uint16_t get_version() {
  uint16_t ax = 0x3000, bx = 0, cx = 0;
  asm volatile("int $0x21" : "+a"(ax), "+b"(bx), "+c"(cx) : : "memory", "cc");
  return ax;
}

uint16_t change_dir(const char* path) {
  uint16_t ax = 0x3B00;
  bool carry;
  // Carry is set beforehand so that a DOS which does not know the function and returns with the
  // flags untouched counts as a failure.
  asm volatile("stc; int $0x21" : "+a"(ax), "=@ccc"(carry) : "d"(offset_of(path)) : "memory");
  return result(carry, ax);
}

uint8_t current_drive() {
  uint16_t ax = 0x1900;
  asm volatile("int $0x21" : "+a"(ax) : : "memory", "cc");
  return uint8_t(ax);
}

// Drive 0 is the current drive and 1 is A:. DOS writes the path without drive letter or leading
// backslash, so the root comes back as an empty string.
uint16_t current_dir(uint8_t drive, char* buffer) {
  uint16_t ax = 0x4700;
  bool carry;
  asm volatile("stc; int $0x21" : "+a"(ax), "=@ccc"(carry) : "d"(uint16_t(drive)), "S"(offset_of(buffer)) : "memory");
  return result(carry, ax);
}

// Success with *done = 0 means end of file; a device may also deliver fewer bytes than asked for.
uint16_t read(uint16_t handle, void* buffer, uint16_t count, uint16_t* done) {
  uint16_t ax = 0x3F00;
  bool carry;
  asm volatile("stc; int $0x21"
               : "+a"(ax), "=@ccc"(carry)
               : "b"(handle), "c"(count), "d"(offset_of(buffer))
               : "memory");
  *done = carry ? 0 : ax;
  return result(carry, ax);
}

// A full disk is no DOS error: the result is 0 and *done is less than count, so callers must
// compare the two. A count of 0 cuts or extends the file at its current position.
uint16_t write(uint16_t handle, const void* buffer, uint16_t count, uint16_t* done) {
  uint16_t ax = 0x4000;
  bool carry;
  asm volatile("stc; int $0x21"
               : "+a"(ax), "=@ccc"(carry)
               : "b"(handle), "c"(count), "d"(offset_of(buffer))
               : "memory");
  *done = carry ? 0 : ax;
  return result(carry, ax);
}

uint16_t seek(uint16_t handle, uint8_t origin, int32_t offset, uint32_t* position) {
  uint16_t ax = uint16_t(0x4200 | origin);
  // The signed offset is split into CX:DX: -2 is FFFFFFFEh, giving CX = FFFFh and DX = FFFEh. The
  // new position returns in DX:AX, so DX = 1 and AX = 0200h make 66048.
  uint16_t cx = uint16_t(uint32_t(offset) >> 16), dx = uint16_t(offset);
  bool carry;
  asm volatile("stc; int $0x21" : "+a"(ax), "+d"(dx), "=@ccc"(carry) : "b"(handle), "c"(cx) : "memory");
  *position = carry ? 0 : (uint32_t(dx) << 16 | ax);
  return result(carry, ax);
}

// *info is stored even on failure, so check the result before using it.
uint16_t device_info(uint16_t handle, uint16_t* info) {
  uint16_t ax = 0x4400, dx = 0;
  bool carry;
  asm volatile("stc; int $0x21" : "+a"(ax), "+d"(dx), "=@ccc"(carry) : "b"(handle) : "memory");
  *info = dx;
  return result(carry, ax);
}

// Waits for a key without echo or Ctrl-C check. A key without a character code gives 0 first, and
// its scan code on the next call.
uint8_t read_char() {
  uint16_t ax = 0x0700;
  asm volatile("int $0x21" : "+a"(ax) : : "memory", "cc");
  return uint8_t(ax);
}

char switch_char() {
  uint16_t ax = 0x3700, dx = 0;
  asm volatile("int $0x21" : "+a"(ax), "+d"(dx) : : "memory", "cc");
  // AL = FFh: the function is not supported; DOS's own switch is '/'.
  return (ax & 0xFF) == 0 ? char(dx) : '/';
}

// On failure DOS leaves the size of the largest free block in BX; it is not passed on.
uint16_t allocate(uint16_t paragraphs, uint16_t* segment) {
  uint16_t ax = 0x4800, bx = paragraphs;
  bool carry;
  asm volatile("stc; int $0x21" : "+a"(ax), "+b"(bx), "=@ccc"(carry) : : "memory");
  *segment = carry ? 0 : ax;
  return result(carry, ax);
}

uint16_t release(uint16_t segment) {
  uint16_t ax = 0x4900;
  bool carry;
  // Compiled code expects ES to equal DS, so ES is restored before the asm ends. The pop leaves
  // the flags alone, so carry still reaches the output.
  asm volatile("pushw %%es; mov %[seg], %%es; stc; int $0x21; popw %%es"
               : "+a"(ax), "=@ccc"(carry)
               : [seg] "r"(segment)
               : "memory");
  return result(carry, ax);
}

uint16_t resize(uint16_t segment, uint16_t paragraphs) {
  uint16_t ax = 0x4A00, bx = paragraphs;
  bool carry;
  asm volatile("pushw %%es; mov %[seg], %%es; stc; int $0x21; popw %%es"
               : "+a"(ax), "+b"(bx), "=@ccc"(carry)
               : [seg] "r"(segment)
               : "memory");
  return result(carry, ax);
}

void far_read(uint16_t segment, uint16_t offset, void* buffer, uint16_t count) {
  // The copy uses 32-bit ESI, EDI and ECX, so the 16-bit values are widened to clear the upper
  // halves. Indexes do not wrap at 64 KB: offset + count must stay within the segment.
  uint32_t si = offset, di = offset_of(buffer), cx = count;
  asm volatile("pushw %%ds; mov %[seg], %%ds; cld; rep movsb (%%esi), %%es:(%%edi); popw %%ds"
               : "+S"(si), "+D"(di), "+c"(cx)
               : [seg] "r"(segment)
               : "memory");
}

void far_write(uint16_t segment, uint16_t offset, const void* buffer, uint16_t count) {
  // The mirror of far_read: here ES is switched to the target, while DS keeps addressing our
  // buffer.
  uint32_t si = offset_of(buffer), di = offset, cx = count;
  asm volatile("pushw %%es; mov %[seg], %%es; cld; rep movsb (%%esi), %%es:(%%edi); popw %%es"
               : "+S"(si), "+D"(di), "+c"(cx)
               : [seg] "r"(segment)
               : "memory");
}

uint16_t own_segment() {
  uint16_t segment;
  asm("mov %%cs, %0" : "=r"(segment));
  return segment;
}

// The tail must be in DOS form: a count byte, the text, then CR. Environment 0 gives the child a
// copy of the environment our PSP names. Enough memory must have been released first, as resize
// does.
uint16_t exec(const char* program, uint16_t environment, const uint8_t* tail) {
  const uint16_t self = own_segment();
  exec_block.environment = environment;
  exec_block.tail_offset = offset_of(tail);
  exec_block.tail_segment = self;
  exec_block.fcb1_offset = PSP_FCB1;
  exec_block.fcb1_segment = self;
  exec_block.fcb2_offset = PSP_FCB2;
  exec_block.fcb2_segment = self;
  // DOS 2 keeps no register but CS:IP across 4B00h, and a 32-bit child can
  // leave the upper halves of any register changed: keep them all, and the
  // stack, ourselves.
  asm volatile(
      "pushal\n\t"
      "pushw %%ds\n\t"
      "pushw %%es\n\t"
      "movl %%esp, %%cs:raw_exec_saved_esp\n\t"
      "movw %%ss, %%cs:raw_exec_saved_ss\n\t"
      "movw $0x4B00, %%ax\n\t"
      "stc\n\t"
      "int $0x21\n\t"
      "cli\n\t"
      "movw %%cs:raw_exec_saved_ss, %%ss\n\t"
      "movl %%cs:raw_exec_saved_esp, %%esp\n\t"
      "sti\n\t"
      "movw %%ax, %%cs:raw_exec_ax\n\t"
      "setc %%cs:raw_exec_carry\n\t"
      "popw %%es\n\t"
      "popw %%ds\n\t"
      "popal\n\t"
      "cld"
      :
      : "d"(offset_of(program)), "b"(offset_of(&exec_block))
      : "memory", "cc");
  // popal brings back the old AX, so DOS's AX and carry travel through memory; the moves, cli and
  // sti before setc do not change carry. Zero says only that the child ran; its exit code comes
  // from child_status.
  return result(raw_exec_carry != 0, raw_exec_ax);
}

// AL is the exit code and AH the way the child ended: 0003h is a normal end with status 3. DOS
// hands it out once, so call this a single time after a successful exec.
uint16_t child_status() {
  uint16_t ax = 0x4D00;
  asm volatile("int $0x21" : "+a"(ax) : : "memory", "cc");
  return ax;
}

uint16_t input_status(uint16_t handle, bool* ready) {
  uint16_t ax = 0x4406;
  bool carry;
  asm volatile("stc; int $0x21" : "+a"(ax), "=@ccc"(carry) : "b"(handle) : "memory");
  *ready = !carry && (ax & 0xFF) != 0;
  return result(carry, ax);
}

uint16_t largest_block(uint16_t* paragraphs) {
  uint16_t ax = 0x4800, bx = 0xFFFF;
  bool carry;
  asm volatile("stc; int $0x21" : "+a"(ax), "+b"(bx), "=@ccc"(carry) : : "memory");
  // DOS cannot give FFFFh paragraphs: it fails and says what it could.
  *paragraphs = carry ? bx : 0xFFFF;
  return carry && ax != ERROR_NO_MEMORY ? ax : 0;
}

void select_drive(uint8_t drive) {
  uint16_t ax = 0x0E00;
  asm volatile("int $0x21" : "+a"(ax) : "d"(uint16_t(drive)) : "memory", "cc");
}

void catch_critical_errors() {
  uint16_t es = 0, bx = 0;
  // INT 21h AX=3524h: the vector in ES:BX; then 25h points it at ours.
  asm volatile("pushw %%es; movw $0x3524, %%ax; int $0x21; movw %%es, %%dx; popw %%es"
               : "=d"(es), "=b"(bx)
               :
               : "ax", "memory", "cc");
  saved_critical_segment = es;
  saved_critical_offset = bx;
  asm volatile("movw $0x2524, %%ax; movw $raw_critical_handler, %%dx; int $0x21" : : : "ax", "dx", "memory", "cc");
}

void release_critical_errors() {
  // INT 21h AX=2524h from DS:DX: the handler that stood before ours.
  asm volatile("pushw %%ds; movw %[seg], %%ds; movw $0x2524, %%ax; int $0x21; popw %%ds"
               :
               : [seg] "r"(saved_critical_segment), "d"(saved_critical_offset)
               : "ax", "memory", "cc");
}

uint16_t mux_1600() {
  uint16_t ax = 0x1600;
  // Handlers on the multiplex chain may change any register.
  asm volatile("int $0x2F" : "+a"(ax) : : "bx", "cx", "dx", "si", "di", "memory", "cc");
  return ax;
}

void terminate(uint8_t status) {
  asm volatile("int $0x21" : : "a"(uint16_t(0x4C00 | status)) : "memory");
  __builtin_unreachable();
}

// A failed open stores FFFFh in *handle, because 0 is a real handle, standard input.
uint16_t open(const char* path, uint8_t mode, uint16_t* handle) {
  uint16_t ax = uint16_t(0x3D00 | mode);
  bool carry;
  asm volatile("stc; int $0x21" : "+a"(ax), "=@ccc"(carry) : "d"(offset_of(path)) : "memory");
  *handle = carry ? 0xFFFF : ax;
  return result(carry, ax);
}

// An existing file of that name is cut to length 0; create_new fails instead and leaves it as it
// was.
uint16_t create(const char* path, uint16_t attributes, uint16_t* handle) {
  uint16_t ax = 0x3C00;
  bool carry;
  asm volatile("stc; int $0x21" : "+a"(ax), "=@ccc"(carry) : "c"(attributes), "d"(offset_of(path)) : "memory");
  *handle = carry ? 0xFFFF : ax;
  return result(carry, ax);
}

uint16_t create_new(const char* path, uint16_t attributes, uint16_t* handle) {
  uint16_t ax = 0x5B00;
  bool carry;
  asm volatile("stc; int $0x21" : "+a"(ax), "=@ccc"(carry) : "c"(attributes), "d"(offset_of(path)) : "memory");
  *handle = carry ? 0xFFFF : ax;
  return result(carry, ax);
}

uint16_t close(uint16_t handle) {
  uint16_t ax = 0x3E00;
  bool carry;
  asm volatile("stc; int $0x21" : "+a"(ax), "=@ccc"(carry) : "b"(handle) : "memory");
  return result(carry, ax);
}

uint16_t remove(const char* path) {
  uint16_t ax = 0x4100;
  bool carry;
  asm volatile("stc; int $0x21" : "+a"(ax), "=@ccc"(carry) : "d"(offset_of(path)), "c"(0) : "memory");
  return result(carry, ax);
}

// DOS takes the new name at ES:DI, which relies on ES being our segment. Both names must be on the
// same drive, and an existing target is not replaced.
uint16_t rename(const char* from, const char* to) {
  uint16_t ax = 0x5600;
  bool carry;
  asm volatile("stc; int $0x21"
               : "+a"(ax), "=@ccc"(carry)
               : "d"(offset_of(from)), "D"(uint32_t(offset_of(to)))
               : "memory");
  return result(carry, ax);
}

uint16_t get_attributes(const char* path, uint16_t* attributes) {
  uint16_t ax = 0x4300, cx = 0;
  bool carry;
  asm volatile("stc; int $0x21" : "+a"(ax), "+c"(cx), "=@ccc"(carry) : "d"(offset_of(path)) : "memory");
  *attributes = cx;
  return result(carry, ax);
}

// Time packs hours, minutes and seconds / 2 into 5, 6 and 5 bits: 12:30:10 is 12 * 2048 + 30 * 32
// + 5 = 63C5h.
uint16_t set_file_time(uint16_t handle, uint16_t time, uint16_t date) {
  uint16_t ax = 0x5701;
  bool carry;
  asm volatile("stc; int $0x21" : "+a"(ax), "=@ccc"(carry) : "b"(handle), "c"(time), "d"(date) : "memory");
  return result(carry, ax);
}

uint16_t set_attributes(const char* path, uint16_t attributes) {
  uint16_t ax = 0x4301;
  bool carry;
  asm volatile("stc; int $0x21" : "+a"(ax), "=@ccc"(carry) : "c"(attributes), "d"(offset_of(path)) : "memory");
  return result(carry, ax);
}

uint16_t commit(uint16_t handle) {
  uint16_t ax = 0x6800;
  bool carry;
  asm volatile("stc; int $0x21" : "+a"(ax), "=@ccc"(carry) : "b"(handle) : "memory");
  return result(carry, ax);
}

uint16_t truename(const char* path, char* full) {
  uint16_t ax = 0x6000;
  uint32_t si = offset_of(path), di = offset_of(full);
  bool carry;
  asm volatile("stc; int $0x21" : "+a"(ax), "+S"(si), "+D"(di), "=@ccc"(carry) : : "memory");
  return result(carry, ax);
}

namespace {
// The transfer area is a single setting within DOS, not one per search, so both find calls set it
// before they run.
void set_transfer_area(find_data* found) {
  uint16_t ax = 0x1A00;
  asm volatile("int $0x21" : "+a"(ax) : "d"(offset_of(found)) : "memory");
}
}  // namespace

uint16_t find_first(const char* pattern, uint16_t attributes, find_data* found) {
  set_transfer_area(found);
  uint16_t ax = 0x4E00;
  bool carry;
  asm volatile("stc; int $0x21" : "+a"(ax), "=@ccc"(carry) : "c"(attributes), "d"(offset_of(pattern)) : "memory");
  return result(carry, ax);
}

// DOS keeps the search state inside *found, so pass the same record find_first filled, unchanged.
// Running out of matches also arrives as a nonzero result.
uint16_t find_next(find_data* found) {
  set_transfer_area(found);
  uint16_t ax = 0x4F00;
  bool carry;
  asm volatile("stc; int $0x21" : "+a"(ax), "=@ccc"(carry) : : "memory");
  return result(carry, ax);
}

// DOS restores vectors 23h and 24h from the PSP when the program ends, so no matching uninstall is
// needed.
void install_break_handlers() {
  // INT 21h AH=25h: set vector AL to DS:DX.
  asm volatile(
      "movw $0x2523, %%ax; movw $raw_break_handler, %%dx; int $0x21\n\t"
      "movw $0x2524, %%ax; movw $raw_critical_handler, %%dx; int $0x21"
      :
      :
      : "ax", "dx", "memory", "cc");
}

// Function 0Bh makes DOS look for Ctrl-C, which runs raw_break_handler; the key status in AL is
// dropped. Ask break_seen afterwards.
void poll_break() {
  uint16_t ax = 0x0B00;
  asm volatile("int $0x21" : "+a"(ax) : : "memory", "cc");
}

bool break_seen() { return raw_break_flag != 0; }
bool critical_error_seen() { return raw_critical_flag != 0; }
uint8_t critical_error_code() { return raw_critical_code; }
// Clears the flag but not the code. Call it before an operation so that critical_error_seen speaks
// for that operation alone.
void clear_critical_error() { raw_critical_flag = 0; }

}  // namespace raw
