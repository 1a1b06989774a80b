// read_small_file: a few bytes of a file, such as the mark that tells one
// disk of a set from another, read without leaving DOS asking at the
// console when the drive holds no disk.
#include "raw.h"
#include "services.h"

namespace dos {

int read_small_file(const char* path, char* buffer, uint16_t size) {
  buffer[0] = 0;
  uint16_t handle = 0, got = 0;
  raw::catch_critical_errors();
  uint16_t error = raw::open(path, raw::OPEN_READ, &handle);
  if (error == 0) {
    error = raw::read(handle, buffer, uint16_t(size - 1), &got);
    raw::close(handle);
  }
  raw::release_critical_errors();
  if (error != 0)
    return -1;
  buffer[got] = 0;
  return got;
}

}  // namespace dos
