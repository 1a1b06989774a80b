// Host-only .CMP encoder (not part of the DOS unpacker): used by cmppack and
// the tests.
#pragma once
#include <stdint.h>
#include <cstddef>
#include <vector>
#include "cmp/cmp_format.h"

// What EXPLODE may spend expanding a file, in instructions per byte of
// output (EXPLODE's build, start-up and set-up included; bench/count_decode.sh
// counts it).
// A file under CMP_BUDGET_FLOOR bytes may take as long as one of that size:
// its set-up would otherwise rule out every method but stored.
const uint32_t CMP_SPEED_BUDGET = 150;
const uint32_t CMP_BUDGET_FLOOR = 10240;
// The user's wait on a 386DX-16 with a 1.44 MB floppy, the scale on which
// the encoders weigh bytes against decoding work.
const uint32_t CMP_FLOPPY_BYTES_PER_S = 27000;
const uint32_t CMP_386_INSTRUCTIONS_PER_S = 2900000;
// A method's estimate of that cost for a file it could not estimate.
const uint64_t CMP_COST_UNKNOWN = 0;

// The instructions a file of size bytes may take to expand.
uint64_t cmp_budget(size_t size);

// Encodes with the given method; false if the method cannot take the input
// (audio for a non-WAV, or a file of 4 GB or more). *cost (may be null)
// gets the method's estimate of the instructions EXPLODE spends decoding
// it, or CMP_COST_UNKNOWN.
bool cmp_encode_method(const uint8_t* data, size_t size, uint8_t method, uint16_t dos_date, uint16_t dos_time,
                       std::vector<uint8_t>* out, uint64_t* cost = nullptr);
// Tries every method and keeps the smallest result whose decoding cost
// stays within CMP_SPEED_BUDGET per byte (stored is always allowed). *cost
// as above.
bool cmp_encode_best(const uint8_t* data, size_t size, uint16_t dos_date, uint16_t dos_time, std::vector<uint8_t>* out,
                     uint64_t* cost = nullptr);
