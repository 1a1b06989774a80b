// memcpy, memmove, memset and memcmp for the DOS build: g++ may call them
// for copies and clears even in freestanding code, and no libc is linked.
#include <stddef.h>
#include <stdint.h>

extern "C" {

void* memcpy(void* dest, const void* src, size_t n) {
  uint8_t* d = static_cast<uint8_t*>(dest);
  const uint8_t* s = static_cast<const uint8_t*>(src);
  while (n--)
    *d++ = *s++;
  return dest;
}

void* memmove(void* dest, const void* src, size_t n) {
  uint8_t* d = static_cast<uint8_t*>(dest);
  const uint8_t* s = static_cast<const uint8_t*>(src);
  if (d < s) {
    while (n--)
      *d++ = *s++;
  } else {
    while (n--)
      d[n] = s[n];
  }
  return dest;
}

void* memset(void* dest, int c, size_t n) {
  uint8_t* d = static_cast<uint8_t*>(dest);
  while (n--)
    *d++ = uint8_t(c);
  return dest;
}

int memcmp(const void* a, const void* b, size_t n) {
  const uint8_t* x = static_cast<const uint8_t*>(a);
  const uint8_t* y = static_cast<const uint8_t*>(b);
  for (; n != 0; --n, ++x, ++y)
    if (*x != *y)
      return *x < *y ? -1 : 1;
  return 0;
}
}
