// FAT date/time conversion for cmppack.
#include "tools/cmppack/dos_time.h"

void dos_time_from_unix(time_t t, uint16_t* date, uint16_t* time) {
  struct tm lt;
  localtime_r(&t, &lt);
  int year = lt.tm_year + 1900;
  if (year < 1980) {
    *date = (0 << 9) | (1 << 5) | 1;
    *time = 0;
    return;
  }
  if (year > 2107) {
    *date = (uint16_t)((127 << 9) | (12 << 5) | 31);
    *time = (uint16_t)((23 << 11) | (59 << 5) | 29);
    return;
  }
  int sec = lt.tm_sec > 59 ? 59 : lt.tm_sec;  // a leap second
  *date = (uint16_t)((year - 1980) << 9 | (lt.tm_mon + 1) << 5 | lt.tm_mday);
  *time = (uint16_t)(lt.tm_hour << 11 | lt.tm_min << 5 | sec / 2);
}

time_t unix_from_dos_time(uint16_t date, uint16_t time) {
  struct tm lt = {};
  lt.tm_year = (date >> 9) + 80;
  lt.tm_mon = ((date >> 5) & 15) - 1;
  lt.tm_mday = date & 31;
  lt.tm_hour = time >> 11;
  lt.tm_min = (time >> 5) & 63;
  lt.tm_sec = (time & 31) * 2;
  lt.tm_isdst = -1;
  return mktime(&lt);
}
