// Small text helpers shared by the DOS test programs SVCTEST, ARGREC,
// RUNENV and PUSHKEYS:
// numbers, escaped bytes and the words of a command line. No libc on DOS,
// so these stand in for the few string functions the programs need.
#pragma once
#include <stdint.h>

namespace svc_text {

uint16_t length(const char* text);
bool equal(const char* a, const char* b);

// Writes value in decimal at out, at least `digits` digits (zero-padded),
// and a NUL; returns the position of the NUL.
char* put_decimal(char* out, int32_t value, uint16_t digits = 1);

// Reads an optionally signed decimal number; false when text is not one.
bool parse_decimal(const char* text, int32_t* value);

// Reads one to four hex digits (either case) from *text up to a blank or
// the end and moves *text behind them; false when that is not such a word.
bool parse_hex_word(const char** text, uint16_t* value);

// Writes count bytes at out with every byte outside 20h..7Eh and each of
// '%', '[' and ']' as %XX (two upper-case hex digits), then a NUL; out needs
// 3 * count + 1 bytes. Returns the position of the NUL.
char* put_escaped(char* out, const uint8_t* bytes, uint16_t count);

// Cuts the next blank-separated word out of *cursor (NUL-terminating it)
// and moves *cursor behind it; an empty string when none is left.
char* next_word(char** cursor);

// *cursor with leading blanks skipped: the rest of a line, verbatim.
char* rest_of_line(char** cursor);

}  // namespace svc_text
