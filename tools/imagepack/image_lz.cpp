// The image LZ encoder (an optimal parse over bytes and the stub's
// instructions) and the decoder that mirrors the stub.
#include "tools/imagepack/image_lz.h"

#include <algorithm>
#include <limits>

namespace imagelz {

namespace {

constexpr unsigned HASH_BITS = 14;
constexpr unsigned CHAIN_STEPS = 2048;  // candidates per position; long runs of one byte stop here
constexpr unsigned RUN_STATES = LITERAL_FIELD_MAX + 1;  // literals pending: 0..6 exact, 7 = 7 or more

unsigned hash3(const uint8_t* p) {
  const uint32_t v = uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16;
  return (v * 2654435761u) >> (32 - HASH_BITS);
}

// Bytes a count field needs beyond the token: none below the field's top,
// one count byte, or an FFh and a word.
unsigned extend_bytes(unsigned value, unsigned field_max) {
  if (value < field_max)
    return 0;
  return value - field_max < EXTEND_WORD ? 1 : 3;
}

struct longest {
  unsigned near_length = 0, near_distance = 0;  // distance at most NEAR_DISTANCE_MAX
  unsigned mid_length = 0, mid_distance = 0;    // at most MID_DISTANCE_MAX
  unsigned far_length = 0, far_distance = 0;    // any distance
};

// The longest matches at every position, through chains of earlier
// positions with the same three bytes.
std::vector<longest> find_matches(const std::vector<uint8_t>& data) {
  const size_t n = data.size();
  std::vector<longest> found(n);
  std::vector<int32_t> head(size_t(1) << HASH_BITS, -1);
  std::vector<int32_t> previous(n, -1);
  for (size_t p = 0; p + MIN_MATCH <= n; ++p) {
    const unsigned h = hash3(&data[p]);
    longest& best = found[p];
    unsigned steps = 0;
    for (int32_t q = head[h]; q >= 0 && steps < CHAIN_STEPS; q = previous[q], ++steps) {
      const size_t distance = p - size_t(q);
      if (distance > DISTANCE_MAX)
        break;
      size_t length = 0;
      while (p + length < n && data[size_t(q) + length] == data[p + length])
        ++length;
      if (length < MIN_MATCH)
        continue;
      if (length > best.far_length) {
        best.far_length = unsigned(length);
        best.far_distance = unsigned(distance);
      }
      if (distance <= NEAR_DISTANCE_MAX && length > best.near_length) {
        best.near_length = unsigned(length);
        best.near_distance = unsigned(distance);
      }
      if (distance <= MID_DISTANCE_MAX && length > best.mid_length) {
        best.mid_length = unsigned(length);
        best.mid_distance = unsigned(distance);
      }
      if (p + length == n && distance > MID_DISTANCE_MAX)
        break;  // nothing longer can follow
    }
    previous[p] = head[h];
    head[h] = int32_t(p);
  }
  return found;
}

struct step {
  double cost = std::numeric_limits<double>::infinity();
  uint8_t from_state = 0;
  uint8_t offset = 0;     // OFFSET_ kind of the match that ends here
  uint16_t length = 0;    // 0: a literal
  uint16_t distance = 0;
  uint16_t last = 0;      // distance of the last match on the way here (0: none yet)
};

struct item {
  size_t literals;  // before the match
  unsigned length;  // 0: the final run of literals
  unsigned distance;
  unsigned offset;
};

unsigned offset_cost(unsigned offset) {
  switch (offset) {
    case OFFSET_NEAR:
      return COST_OFFSET_NEAR;
    case OFFSET_MID:
      return COST_OFFSET_MID;
    case OFFSET_WORD:
      return COST_OFFSET_WORD;
  }
  return COST_OFFSET_REPEAT;
}

unsigned offset_bytes(unsigned offset) { return offset == OFFSET_WORD ? 2 : offset == OFFSET_REPEAT ? 0 : 1; }

void put_count(std::vector<uint8_t>* out, unsigned value, unsigned field_max) {
  if (value < field_max)
    return;
  if (value - field_max < EXTEND_WORD) {
    out->push_back(uint8_t(value - field_max));
    return;
  }
  out->push_back(uint8_t(EXTEND_WORD));
  out->push_back(uint8_t(value & 0xFF));
  out->push_back(uint8_t(value >> 8));
}

// The stub's scan, step by step; converts each operand it takes by
// direction (+1: to the target, -1: back to rel32).
uint64_t convert_calls(std::vector<uint8_t>* image, int direction) {
  std::vector<uint8_t>& d = *image;
  uint64_t count = COST_CALLS_START;
  size_t at = 1;
  long left = long(d.size()) - 1;  // CX
  if (left == 0)
    return count;  // jcxz
  count += COST_CALLS_AL;
  for (;;) {
    count += COST_SCAN;
    bool found = false;
    while (left > 0) {
      --left;
      ++count;
      if (d[at++] == CALL_OPCODE) {
        found = true;
        break;
      }
    }
    if (!found)
      return count + 1;
    count += COST_CALL_BYTE;
    if (d[at - 2] != CALL_PREFIX)
      continue;
    count += COST_CALL_ROOM;
    if (left < 4)
      return count;
    count += COST_CALL;
    const uint32_t after = uint32_t(IMAGE_BASE + at + 4);
    uint32_t v = uint32_t(d[at]) | uint32_t(d[at + 1]) << 8 | uint32_t(d[at + 2]) << 16 | uint32_t(d[at + 3]) << 24;
    v = direction > 0 ? v + after : v - after;
    for (unsigned i = 0; i < 4; ++i)
      d[at + i] = uint8_t(v >> (8 * i));
    at += 5;
    left -= 5;
    if (left <= 0)
      return count;
  }
}

}  // namespace

void calls_to_targets(std::vector<uint8_t>* image) { convert_calls(image, +1); }

uint64_t calls_to_relative(std::vector<uint8_t>* image) { return convert_calls(image, -1); }

packed pack(const std::vector<uint8_t>& original) {
  std::vector<uint8_t> image = original;
  calls_to_targets(&image);
  const size_t n = image.size();
  const std::vector<longest> matches = find_matches(image);
  const double BYTE = INSTRUCTIONS_PER_BYTE;
  std::vector<step> best((n + 1) * RUN_STATES);
  auto at = [&](size_t p, unsigned s) -> step& { return best[p * RUN_STATES + s]; };
  at(0, 0).cost = 0;
  for (size_t p = 0; p < n; ++p) {
    for (unsigned s = 0; s < RUN_STATES; ++s) {
      const step& here = at(p, s);
      if (here.cost == std::numeric_limits<double>::infinity())
        continue;
      // One more literal; the first of a run pays the run's instructions,
      // the seventh its count byte.
      const unsigned next = std::min(s + 1, RUN_STATES - 1);
      double literal = here.cost + BYTE + 1;
      if (s == 0)
        literal += COST_LITERALS;
      if (s + 1 == LITERAL_FIELD_MAX)
        literal += BYTE + COST_EXTEND;
      step& lit = at(p + 1, next);
      if (literal < lit.cost) {
        lit.cost = literal;
        lit.from_state = uint8_t(s);
        lit.length = 0;
        lit.last = here.last;
      }
      auto match = [&](unsigned length, unsigned distance, unsigned offset) {
        const unsigned field = length - MIN_MATCH;
        const unsigned extend = extend_bytes(field, MATCH_FIELD_MAX);
        const double cost = here.cost + BYTE * (1 + offset_bytes(offset) + extend) + COST_TOKEN +
                            offset_cost(offset) + COST_COPY + length + (extend ? COST_EXTEND : 0);
        step& to = at(p + length, 0);
        if (cost < to.cost) {
          to.cost = cost;
          to.from_state = uint8_t(s);
          to.length = uint16_t(length);
          to.distance = uint16_t(distance);
          to.offset = uint8_t(offset);
          to.last = uint16_t(distance);
        }
      };
      const longest& m = matches[p];
      for (unsigned length = MIN_MATCH; length <= m.far_length; ++length) {
        if (length <= m.near_length)
          match(length, m.near_distance, OFFSET_NEAR);
        else if (length <= m.mid_length)
          match(length, m.mid_distance, OFFSET_MID);
        else
          match(length, m.far_distance, OFFSET_WORD);
      }
      // The last distance again, after literals (right after its match it
      // would only have made that match longer).
      if (s > 0 && here.last != 0 && here.last <= p) {
        size_t length = 0;
        while (p + length < n && image[p + length - here.last] == image[p + length])
          ++length;
        for (unsigned l = MIN_MATCH; l <= length; ++l)
          match(l, here.last, OFFSET_REPEAT);
      }
    }
  }
  // The stream ends after literals: the end state has at least one.
  unsigned end_state = 1;
  for (unsigned s = 1; s < RUN_STATES; ++s)
    if (at(n, s).cost < at(n, end_state).cost)
      end_state = s;

  std::vector<item> items;
  size_t run = 0;
  bool final_run = true;
  for (size_t p = n, s = end_state; p > 0;) {
    const step& here = at(p, unsigned(s));
    if (here.length == 0) {
      ++run;
      --p;
    } else {
      if (final_run)
        items.push_back({run, 0, 0, 0});
      else
        items.back().literals = run;
      final_run = false;
      items.push_back({0, here.length, here.distance, here.offset});
      run = 0;
      p -= here.length;
    }
    s = here.from_state;
  }
  if (final_run)
    items.push_back({run, 0, 0, 0});
  else
    items.back().literals = run;
  std::reverse(items.begin(), items.end());

  packed result;
  size_t position = 0;
  for (const item& it : items) {
    const unsigned literals = unsigned(it.literals);
    const unsigned field = it.length ? it.length - MIN_MATCH : 0;
    uint8_t token = uint8_t(std::min(literals, LITERAL_FIELD_MAX));
    if (it.length)
      token |= uint8_t(std::min(field, MATCH_FIELD_MAX) << MATCH_SHIFT | it.offset);
    result.stream.push_back(token);
    put_count(&result.stream, literals, LITERAL_FIELD_MAX);
    result.stream.insert(result.stream.end(), image.begin() + long(position),
                         image.begin() + long(position + literals));
    position += literals;
    if (!it.length)
      break;
    const unsigned offset = 65536 - it.distance;
    if (it.offset != OFFSET_REPEAT)
      result.stream.push_back(uint8_t(offset & 0xFF));
    if (it.offset == OFFSET_WORD)
      result.stream.push_back(uint8_t(offset >> 8));
    put_count(&result.stream, field, MATCH_FIELD_MAX);
    position += it.length;
  }
  std::vector<uint8_t> check;
  if (!unpack(result.stream, n, &check, &result.instructions) || check != original)
    result.stream.clear();  // cannot happen; the caller refuses an empty stream
  return result;
}

bool unpack(const std::vector<uint8_t>& stream, size_t length, std::vector<uint8_t>* out,
            uint64_t* instructions) {
  out->clear();
  uint64_t count = COST_START + (stream.size() + 1) / 2;
  size_t in = 0;
  unsigned distance = 0;  // of the last match
  auto byte = [&](unsigned* v) {
    if (in >= stream.size())
      return false;
    *v = stream[in++];
    return true;
  };
  auto extend = [&](unsigned field, unsigned* value) {
    count += COST_EXTEND;
    unsigned e, lo, hi;
    if (!byte(&e))
      return false;
    if (e != EXTEND_WORD) {
      *value = field + e;
      return true;
    }
    if (!byte(&lo) || !byte(&hi))
      return false;
    *value = lo | hi << 8;
    return true;
  };
  for (;;) {
    unsigned token;
    if (!byte(&token))
      return false;
    count += COST_TOKEN;
    unsigned literals = token & LITERAL_FIELD_MAX;
    if (literals) {
      if (literals == LITERAL_FIELD_MAX && !extend(literals, &literals))
        return false;
      if (literals == 0 || literals > stream.size() - in || out->size() + literals > length)
        return false;
      out->insert(out->end(), stream.begin() + long(in), stream.begin() + long(in + literals));
      in += literals;
      count += COST_LITERALS + literals;
      if (out->size() == length) {
        count += calls_to_relative(out) + COST_END;
        *instructions = count;
        return in == stream.size();
      }
    }
    const unsigned offset = token & OFFSET_MASK;
    unsigned lo = 0, hi = offset == OFFSET_MID ? 0xFE : 0xFF;
    if (offset == OFFSET_REPEAT) {
      if (distance == 0)
        return false;
    } else {
      if (!byte(&lo) || (offset == OFFSET_WORD && !byte(&hi)))
        return false;
      distance = 65536 - (lo | hi << 8);
    }
    count += offset_cost(offset) + COST_COPY;
    unsigned field = token >> MATCH_SHIFT;
    if (field == MATCH_FIELD_MAX && !extend(field, &field))
      return false;
    const unsigned copy = field + MIN_MATCH;
    if (distance > out->size() || out->size() + copy > length)
      return false;
    for (unsigned i = 0; i < copy; ++i)
      out->push_back((*out)[out->size() - distance]);
    count += copy;
  }
}

}  // namespace imagelz
