// FAT date and time words from host file times (local time), and back.
#pragma once
#include <stdint.h>
#include <ctime>

// Years before 1980 or after 2107 do not fit the FAT date word; they are
// clamped to its first or last second.
void dos_time_from_unix(time_t t, uint16_t* date, uint16_t* time);
time_t unix_from_dos_time(uint16_t date, uint16_t time);
