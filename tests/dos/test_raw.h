// Raw DOS calls that only the test suite's DOS helpers need: interrupt
// vectors, handle duplication, the size of the largest free block, and an
// INT 2Fh handler that answers the Windows installation check. Built into
// RUNENV.EXE; the products use dos/raw.h alone.
#pragma once
#include <stdint.h>

namespace test_raw {

constexpr uint8_t MULTIPLEX_INTERRUPT = 0x2F;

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

}  // namespace test_raw
