// Raw DOS and BIOS calls that only the test suite's DOS helpers need:
// interrupt vectors, handle duplication, the size of the largest free block,
// an INT 2Fh handler that answers the Windows installation check, an INT 21h
// handler that lets long directory names pass, staying resident, and the
// BIOS keyboard buffer. Built into RUNENV.EXE, LONGDIR.EXE and PUSHKEYS.EXE;
// the products use dos/raw.h alone.
#pragma once
#include <stdint.h>

namespace test_raw {

constexpr uint8_t MULTIPLEX_INTERRUPT = 0x2F;
constexpr uint8_t DOS_INTERRUPT = 0x21;

// INT 21h AH=35h: the vector of an interrupt, segment in the high word.
uint32_t get_vector(uint8_t number);

// INT 21h AH=25h: point an interrupt at segment:offset.
void set_vector(uint8_t number, uint16_t segment, uint16_t offset);

// INT 21h AH=45h: a second handle on the same open file. 0 or the DOS error.
uint16_t duplicate(uint16_t handle, uint16_t* copy);

// INT 21h AH=46h: make target refer to what handle refers to, closing what
// target referred to before. 0 or the DOS error.
uint16_t force_duplicate(uint16_t handle, uint16_t target);

// INT 21h AH=48h with BX=FFFFh: DOS refuses and says how many paragraphs
// the largest free block has.
uint16_t largest_free_block();

// Puts a handler on INT 2Fh that counts the calls with AX=1600h and, when
// answer is true, returns them at once with AX = ax; every other call, and
// 1600h when answer is false, goes on to the handler that was there before.
void hook_mux(bool answer, uint16_t ax);

// Puts the previous INT 2Fh vector back.
void unhook_mux();

// Calls with AX=1600h the handler saw since hook_mux.
uint16_t mux_calls();

// Puts a handler on INT 21h under which AH=3Bh (change directory) succeeds at
// once, without DOS and without changing anything, for a path of min_length
// characters or more; every other call goes on to the handler that was there.
// It stays in place until DOS is restarted: only for a program that then
// stays resident.
void hook_long_directories(uint16_t min_length);

// INT 21h AH=31h: end with status and keep the first `paragraphs` of the
// program's memory, counted from its PSP.
[[noreturn]] void stay_resident(uint8_t status, uint16_t paragraphs);

// INT 16h AH=05h: puts a key (scan code in the high byte, character code in
// the low one) at the end of the BIOS keyboard buffer. 0, or 1 when the
// buffer is full (it holds 15 keys).
uint8_t push_key(uint16_t key);

// Puts the timer's channel 0 (port 40h) into mode 2, the rate generator,
// with the divisor it already has, 65536: the same 18.2 ticks a second, but
// its count then runs down once per tick instead of twice as in the BIOS's
// mode 3, so that read_timer can tell where within the tick it is.
void timer_rate_mode();

// The BIOS tick count (0040:006Ch) and the timer clocks (1,193,182 a
// second) since that tick, latched at one instant with interrupts off. A
// tick the timer has raised but its handler has not yet counted (IRQ 0
// pending in the 8259) is counted here.
void read_timer(uint32_t* ticks, uint16_t* clocks);

}  // namespace test_raw
