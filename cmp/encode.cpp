// Host-only .CMP encoder: the header, the table of the methods' encoders
// (cmp/methods.h, cmp/encode_methods.h) and the choice by modelled time.
#include "cmp/encode.h"

#include <algorithm>
#include <cstring>

#include "cmp/encode_methods.h"

namespace {

using method_encoder = bool (*)(const uint8_t* data, size_t size, double weight, std::vector<uint8_t>* out,
                                uint64_t* estimate);

struct method_row {
  method_encoder encode;
  const char* name;
};

#define CMP_ENCODER_ROW(NAME, NUMBER, SUFFIX, TEXT, WINDOW) {cmp_encode_##SUFFIX, TEXT},
constexpr method_row METHODS[] = {CMP_METHODS(CMP_ENCODER_ROW)};
#undef CMP_ENCODER_ROW
static_assert(sizeof METHODS / sizeof METHODS[0] == CMP_METHOD_COUNT, "an encoder per method");

}  // namespace

double cmp_modelled_seconds(uint64_t cmp_bytes, uint64_t instructions) {
  return 2.0 * static_cast<double>(cmp_bytes) / CMP_FLOPPY_BYTES_PER_S +
         static_cast<double>(instructions) / CMP_386_INSTRUCTIONS_PER_S +
         static_cast<double>(instructions) / CMP_486_INSTRUCTIONS_PER_S;
}

const char* cmp_method_name(uint8_t method) { return method < CMP_METHOD_COUNT ? METHODS[method].name : nullptr; }

int cmp_method_number(const char* name) {
  for (uint8_t m = 0; m < CMP_METHOD_COUNT; m++)
    if (std::strcmp(name, METHODS[m].name) == 0)
      return m;
  return -1;
}

int cmp_choose(const cmp_candidate* candidates, int count) {
  int chosen = -1;
  uint64_t chosen_time = 0;
  for (int i = 0; i < count; i++) {
    const cmp_candidate& c = candidates[i];
    if (c.method >= CMP_METHOD_COUNT)
      continue;
    // CMP_COST_UNKNOWN is 0, so an estimate of 0 instructions counts as unknown too.
    const bool estimated = c.estimate != CMP_COST_UNKNOWN && c.estimate <= CMP_MAX_ESTIMATE;
    if (c.method != CMP_METHOD_STORED && !estimated)
      continue;
    // Stored's own model cannot fail; a wild figure still must not overflow.
    const uint64_t time = cmp_time_units(c.bytes, c.estimate <= CMP_MAX_ESTIMATE ? c.estimate : CMP_MAX_ESTIMATE);
    // At 1000 bytes and no instructions the time is 2.9e9 units; 900 bytes and 10000 instructions
    // make 2.61e9 + 0.27e9 = 2.88e9 and win. The method comparison settles a tie the same way in
    // whatever order the candidates come.
    if (chosen < 0 || time < chosen_time || (time == chosen_time && c.method < candidates[chosen].method)) {
      chosen = i;
      chosen_time = time;
    }
  }
  return chosen;
}

bool cmp_encode_method(const uint8_t* data, size_t size, uint8_t method, uint16_t dos_date, uint16_t dos_time,
                       std::vector<uint8_t>* out, uint64_t* cost, double weight) {
  uint64_t ignored;
  if (!cost)
    cost = &ignored;
  *cost = CMP_COST_UNKNOWN;
  if (size > CMP_MAX_LENGTH || method >= CMP_METHOD_COUNT)
    return false;

  cmp_header h{};
  h.version = CMP_VERSION;
  h.method = method;
  h.length = static_cast<uint32_t>(size);
  h.dos_date = dos_date;
  h.dos_time = dos_time;
  h.check = cmp_check_of(h, data, static_cast<uint32_t>(size));
  out->assign(CMP_HEADER_SIZE, 0);
  cmp_write_header(h, out->data());
  if (METHODS[method].encode(data, size, weight, out, cost))
    return true;
  out->clear();
  *cost = CMP_COST_UNKNOWN;
  return false;
}

namespace {

// One round of cmp_encode_best at CMP_GOAL_WEIGHTS[round]: every method
// that takes the file, the smallest coding kept in *smallest; true and the
// chosen coding in *out where one meets the goal (0: none). over[m]: the
// highest round at which method m made a coding over the goal (-1: none);
// as a lower weight packs no smaller, m is not tried at that round or a
// lower one.
bool encode_round(const uint8_t* data, size_t size, uint16_t dos_date, uint16_t dos_time, int round, uint64_t size_goal,
                  std::vector<uint8_t>* out, uint64_t* cost, std::vector<uint8_t>* smallest,
                  uint64_t* smallest_estimate, int* over) {
  std::vector<uint8_t> coded[CMP_METHOD_COUNT];
  cmp_candidate candidates[CMP_METHOD_COUNT];
  int count = 0;
  for (uint8_t m = 0; m < CMP_METHOD_COUNT; m++) {
    if (round <= over[m])
      continue;
    uint64_t estimate = CMP_COST_UNKNOWN;
    if (!cmp_encode_method(data, size, m, dos_date, dos_time, &coded[count], &estimate, CMP_GOAL_WEIGHTS[round]))
      continue;
    if (smallest->empty() || coded[count].size() < smallest->size()) {
      *smallest = coded[count];
      *smallest_estimate = estimate;
    }
    // Over the goal: not a candidate at this weight.
    if (size_goal != 0 && coded[count].size() > size_goal) {
      over[m] = std::max(over[m], round);
      continue;
    }
    candidates[count] = {m, coded[count].size(), estimate};
    count++;
  }
  const int chosen = cmp_choose(candidates, count);
  if (chosen < 0)
    return false;
  *out = std::move(coded[chosen]);
  *cost = candidates[chosen].estimate;
  return true;
}

}  // namespace

bool cmp_encode_best(const uint8_t* data, size_t size, uint16_t dos_date, uint16_t dos_time, std::vector<uint8_t>* out,
                     uint64_t* cost, uint64_t size_goal, bool* met) {
  if (size > CMP_MAX_LENGTH)
    return false;
  uint64_t ignored;
  if (!cost)
    cost = &ignored;
  std::vector<uint8_t> smallest;
  uint64_t smallest_estimate = CMP_COST_UNKNOWN;
  const int weights = static_cast<int>(sizeof CMP_GOAL_WEIGHTS / sizeof CMP_GOAL_WEIGHTS[0]);
  int over[CMP_METHOD_COUNT];
  std::fill(over, over + CMP_METHOD_COUNT, -1);
  bool reached =
      encode_round(data, size, dos_date, dos_time, 0, size_goal, out, cost, &smallest, &smallest_estimate, over);
  if (!reached && size_goal != 0) {
    // The first weight that meets the goal, taking a higher weight to make
    // a coding no larger, by halving: three more rounds at most for the
    // six weights and "none", where trying them in turn took up to six.
    int low = 1, high = weights;  // the answer lies in [low, high]; weights: none
    while (low < high) {
      const int mid = (low + high) / 2;
      std::vector<uint8_t> coded;
      uint64_t estimate = CMP_COST_UNKNOWN;
      if (encode_round(data, size, dos_date, dos_time, mid, size_goal, &coded, &estimate, &smallest, &smallest_estimate,
                       over)) {
        high = mid;
        *out = std::move(coded);
        *cost = estimate;
        reached = true;
      } else {
        low = mid + 1;
      }
    }
  }
  if (met)
    *met = reached;
  if (!reached) {
    *out = std::move(smallest);
    *cost = smallest_estimate;
  }
  return !out->empty();
}
