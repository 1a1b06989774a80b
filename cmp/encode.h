// Host-only .CMP encoder (not part of the DOS unpacker): used by cmppack and
// the tests.
#pragma once
#include <stdint.h>

#include <cstddef>
#include <vector>

#include "cmp/cmp_format.h"
#include "cmp/reference_pcs.h"

// The user's wait for a file, modelled on the two reference PCs
// (cmp/reference_pcs.h): DOS reads the .CMP at CMP_FLOPPY_BYTES_PER_S on
// both, and EXPLODE executes this many instructions a second on the
// 386DX-16 and on the 486DX-25. The packer keeps, for every file, the
// method and parameters of least modelled time over both PCs together: the
// sum of the two waits.
constexpr uint32_t CMP_FLOPPY_BYTES_PER_S = FLOPPY_BYTES_PER_S;
constexpr uint32_t CMP_386_INSTRUCTIONS_PER_S = REFERENCE_PCS[0].instructions_per_s;
constexpr uint32_t CMP_486_INSTRUCTIONS_PER_S = REFERENCE_PCS[1].instructions_per_s;
static_assert(REFERENCE_PC_COUNT == 2, "the packer's time units are those of two PCs");
// So a byte less to read (1/FLOPPY_BYTES_PER_S s on each PC) is worth this
// many instructions of decoding (1/instructions_per_s s on each PC; cmppack
// facts prints the figure).
constexpr double CMP_BYTE_WORTH =
    2.0 / CMP_FLOPPY_BYTES_PER_S / (1.0 / CMP_386_INSTRUCTIONS_PER_S + 1.0 / CMP_486_INSTRUCTIONS_PER_S);
// With a size goal (cmp_encode_best), the weights of a byte, as multiples
// of CMP_BYTE_WORTH, of which the first that makes a coding meet it is
// taken (found by halving the list, as a higher weight packs no larger):
// measured on the package and the second corpus, 3 reaches every bound of
// the fast peers that a method can reach at all but one sound's, which
// takes near 100.
constexpr double CMP_GOAL_WEIGHTS[] = {1, 1.5, 2, 3, 5, 10, 100};

// A method's estimate of the instructions for a file it could not estimate.
constexpr uint64_t CMP_COST_UNKNOWN = 0;
// An estimate above this (over 100 hours on the 386) is taken for a fault of
// the cost model: such a method is never chosen. Below it cmp_time_units
// cannot overflow.
constexpr uint64_t CMP_MAX_ESTIMATE = uint64_t(1) << 40;

// The modelled time of a .CMP of cmp_bytes that EXPLODE expands in
// `instructions`, summed over both PCs, in units of CMP_RATE_FACTOR /
// (CMP_FLOPPY_BYTES_PER_S * CMP_386_INSTRUCTIONS_PER_S *
// CMP_486_INSTRUCTIONS_PER_S) seconds: exact integers, so that equal times
// compare equal. Bytes below 2^34 and instructions up to CMP_MAX_ESTIMATE.
constexpr uint64_t CMP_RATE_FACTOR = 100000;  // both instruction rates' own, which keeps the units in 64 bits
static_assert(CMP_386_INSTRUCTIONS_PER_S % CMP_RATE_FACTOR == 0 && CMP_486_INSTRUCTIONS_PER_S % CMP_RATE_FACTOR == 0,
              "the rates share the factor");
inline uint64_t cmp_time_units(uint64_t cmp_bytes, uint64_t instructions) {
  return cmp_bytes * (2 * uint64_t(CMP_386_INSTRUCTIONS_PER_S / CMP_RATE_FACTOR) * CMP_486_INSTRUCTIONS_PER_S) +
         instructions * (uint64_t(CMP_FLOPPY_BYTES_PER_S) *
                         ((CMP_386_INSTRUCTIONS_PER_S + CMP_486_INSTRUCTIONS_PER_S) / CMP_RATE_FACTOR));
}
// The same in seconds: the 386DX-16's wait and the 486DX-25's together.
double cmp_modelled_seconds(uint64_t cmp_bytes, uint64_t instructions);

// A method's name as cmppack takes and prints it ("stored", "general",
// "audio"), nullptr for a number without a method; the number of a name,
// -1 for none.
const char* cmp_method_name(uint8_t method);
int cmp_method_number(const char* name);

// One method's result for a file, for cmp_choose.
struct cmp_candidate {
  uint8_t method;
  uint64_t bytes;     // the whole .CMP, header included
  uint64_t estimate;  // the method's instructions, or CMP_COST_UNKNOWN
};
// The index of the candidate of least modelled time, the lower method on a
// tie; stored always counts (its estimate is its cost model's), any other
// method only with an estimate that is known and at most CMP_MAX_ESTIMATE.
// -1 when none counts.
int cmp_choose(const cmp_candidate* candidates, int count);

// Encodes with the given method; false if the method cannot take the input
// (audio for a non-WAV) or the file has more than CMP_MAX_LENGTH bytes (16
// MB or more). *cost (may be null) gets the method's estimate of the
// instructions EXPLODE spends decoding it, or CMP_COST_UNKNOWN. weight: the
// worth of a byte read as a multiple of CMP_BYTE_WORTH (encode_methods.h).
bool cmp_encode_method(const uint8_t* data, size_t size, uint8_t method, uint16_t dos_date, uint16_t dos_time,
                       std::vector<uint8_t>* out, uint64_t* cost = nullptr, double weight = 1);
// Tries every method of cmp/methods.h and keeps the one cmp_choose picks.
// With a size_goal (bytes of the whole .CMP, 0 for none), only codings no
// larger count: where none is, every method is tried again with a byte
// weighed more (CMP_GOAL_WEIGHTS, the first weight that reaches the goal
// found in three more rounds at most); if none reaches it at all, the
// smallest coding made is kept. false only for a file over CMP_MAX_LENGTH
// bytes. *cost as above; *met (may be null) tells whether the goal was met.
bool cmp_encode_best(const uint8_t* data, size_t size, uint16_t dos_date, uint16_t dos_time, std::vector<uint8_t>* out,
                     uint64_t* cost = nullptr, uint64_t size_goal = 0, bool* met = nullptr);
