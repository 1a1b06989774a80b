// The check of a packed program (dos/packed_stub.S): over the load module
// DOS puts at PSP:0100h, the header's last 16 bytes and all after them, as
// little-endian words w[0..n-1], the stub sums a = w[0] + ... + w[n-1] and
// b = a after the first word + a after the second + ... (each word w[i]
// then counts n - i times), both modulo 65536, and runs the program only
// when both are 0. Sealing sets the header's last two words (file offsets
// 1Ch and 1Eh, w[6] and w[7]: DOS reads neither with no relocation and no
// overlay) so that they are. Host only.
#pragma once
#include <stddef.h>
#include <stdint.h>

#include <vector>

namespace imagecheck {

constexpr size_t HEADER_LOADED_AT = 16;  // the file offset DOS loads from: a header of one paragraph
constexpr size_t SEAL_WORD = 6;          // the first of the two words, w[6] and w[7]

struct sums {
  uint16_t a, b;
};

// The stub's two sums over the load module of a packed program's file.
sums of(const std::vector<uint8_t>& exe);

// Sets the two words so that the sums are 0; false for a file that is no
// packed program of dos_packed.ld (one paragraph of header, the load
// module whole words, at least the two words).
bool seal(std::vector<uint8_t>* exe);

}  // namespace imagecheck
