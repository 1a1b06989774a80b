// The image LZ encoder (a parse over bytes and the stub's instructions by
// dynamic programming) and the decoder that mirrors the stub.
#include "tools/imagepack/image_lz.h"

#include <algorithm>
#include <deque>
#include <limits>

namespace imagelz {

namespace {

constexpr unsigned HASH_BITS = 14;
constexpr unsigned CHAIN_STEPS = 2048;  // candidates per position; long runs of one byte stop here
constexpr unsigned MIN_NEW = 2;         // a new distance's length is gamma(length - 1)
constexpr unsigned GOOD_LENGTH = 1024;  // a match this long is taken whole
constexpr unsigned ENOUGH = 256;        // a match this long ends the search
constexpr unsigned OTHERS = 64;         // matches kept a place besides the nearest of each length,
                                        // and as many more of two bytes
constexpr unsigned GAMMA_CLASSES = 16;  // values of 1..65535: top bit 0..15
constexpr double INFINITE = std::numeric_limits<double>::infinity();

unsigned hash3(const uint8_t* p) {
  const uint32_t v = uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16;
  return (v * 2654435761u) >> (32 - HASH_BITS);
}

unsigned top_bit(unsigned v) {
  unsigned k = 0;
  while (v >> (k + 1))
    ++k;
  return k;
}

// One bit of the stream as the parse weighs it: its share of a byte on the
// floppy and of a refill, and the stub's add and jnz.
constexpr double BIT = INSTRUCTIONS_PER_BYTE / 8 + COST_BIT + double(COST_REFILL) / BITS_PER_WORD;

// The bits of a gamma code of v.
unsigned gamma_bits(unsigned v) { return 2 * top_bit(v) + 1; }

double gamma_cost(unsigned v) {
  const unsigned k = top_bit(v);
  return COST_GAMMA + k * COST_GAMMA_BIT + gamma_bits(v) * BIT;
}

constexpr double FLAG = BIT + COST_FLAG;

// The high byte's gamma of a new distance.
unsigned distance_gamma(unsigned distance) { return ((distance - 1) >> 8) + 1; }

double new_cost(unsigned length, unsigned distance) {
  return FLAG + gamma_cost(distance_gamma(distance)) + COST_DISTANCE + INSTRUCTIONS_PER_BYTE + gamma_cost(length - 1) +
         COST_LENGTH + COST_COPY + length;
}

double repeat_cost(unsigned length) { return FLAG + gamma_cost(length) + COST_COPY + length; }

using match_list = std::vector<std::vector<std::pair<unsigned, unsigned>>>;

// The matches worth a look at each position, through chains of earlier
// positions with the same three bytes: in found, (length, distance) in
// rising length and distance, each the nearest of its length or longer;
// in *others, farther ones no longer than those, whose distance may be
// the one a later match repeats.
match_list find_matches(const std::vector<uint8_t>& data, match_list* others) {
  const size_t n = data.size();
  match_list found(n);
  others->assign(n, {});
  std::vector<int32_t> head(size_t(1) << HASH_BITS, -1);
  std::vector<int32_t> previous(n, -1);
  for (size_t p = 0; p + 3 <= n; ++p) {
    const unsigned h = hash3(&data[p]);
    unsigned best = MIN_NEW - 1;
    // A two-byte match is only worth it near (a distance of one bit); those
    // of three bytes or more the chain finds.
    unsigned twos = 0;
    for (size_t d = 1; d <= 256 && d <= p; ++d)
      if (data[p - d] == data[p] && data[p - d + 1] == data[p + 1] && data[p - d + 2] != data[p + 2]) {
        if (best < 2) {
          found[p].push_back({2, unsigned(d)});
          best = 2;
        } else if (twos < OTHERS) {
          (*others)[p].push_back({2, unsigned(d)});
          ++twos;
        }
      }
    // Inside a match of GOOD_LENGTH or more the one before goes on, a byte
    // shorter: no search (a run of one byte would otherwise compare to its
    // end at every place).
    if (p >= 1 && !found[p - 1].empty() && found[p - 1].back().first > GOOD_LENGTH) {
      found[p].push_back({found[p - 1].back().first - 1, found[p - 1].back().second});
      previous[p] = head[h];
      head[h] = int32_t(p);
      continue;
    }
    unsigned steps = 0, farther = 0;
    for (int32_t q = head[h]; q >= 0 && steps < CHAIN_STEPS; q = previous[q], ++steps) {
      const size_t distance = p - size_t(q);
      if (distance > DISTANCE_MAX)
        break;
      size_t length = 0;
      while (p + length < n && data[size_t(q) + length] == data[p + length])
        ++length;
      if (length > best) {
        best = unsigned(length);
        found[p].push_back({best, unsigned(distance)});
      } else if (length >= 3 && farther < OTHERS) {
        (*others)[p].push_back({unsigned(length), unsigned(distance)});
        ++farther;
      }
      if (p + length == n || length >= ENOUGH)
        break;  // nothing longer can follow, or nothing worth the time
    }
    previous[p] = head[h];
    head[h] = int32_t(p);
  }
  return found;
}

enum kind : uint8_t { LITERALS, REPEAT, NEW };

struct step {
  double cost = INFINITE;
  uint32_t from = 0;       // position the token starts at
  uint8_t from_match = 0;  // 1: from the state after a match
  uint8_t from_way = 0;    // which of the ways to that place and state
  uint8_t what = LITERALS;
  uint16_t distance = 0;  // of the match that ends here
  uint16_t last = 0;      // distance of the last match on the way here (0: none yet)
};

// The cheapest ways to one place in one state, each with another last
// distance: a dearer way may be the one whose distance repeats next.
constexpr unsigned KEEP = 16;
constexpr unsigned SHORT_RUN = 16;  // runs of literals up to this long are tried from every way

struct ways {
  step way[KEEP];
  uint8_t count = 0;
  void offer(const step& s) {
    for (unsigned i = 0; i < count; ++i)
      if (way[i].last == s.last) {
        if (s.cost < way[i].cost)
          way[i] = s;
        return;
      }
    if (count < KEEP) {
      way[count++] = s;
      return;
    }
    unsigned worst = 0;
    for (unsigned i = 1; i < count; ++i)
      if (way[i].cost > way[worst].cost)
        worst = i;
    if (s.cost < way[worst].cost)
      way[worst] = s;
  }
  // Cheapest first, once no more ways come: the ways from here name them by index.
  void settle() {
    std::sort(way, way + count, [](const step& x, const step& y) { return x.cost < y.cost; });
  }
  double best() const { return count ? way[0].cost : INFINITE; }
};

class bit_writer {
 public:
  uint64_t bits = 0;  // written, a byte as 8
  void bit(unsigned b) {
    ++bits;
    if (left_ == 0) {
      word_ = out.size();
      out.push_back(0);
      out.push_back(0);
      left_ = BITS_PER_WORD;
    }
    --left_;
    if (b)
      out[word_ + left_ / 8] |= uint8_t(1u << (left_ % 8));
  }
  void gamma(unsigned v) {
    for (unsigned i = top_bit(v); i-- > 0;) {
      bit(0);
      bit(v >> i & 1);
    }
    bit(1);
  }
  void byte(uint8_t b) {
    bits += 8;
    out.push_back(b);
  }
  std::vector<uint8_t> out;

 private:
  size_t word_ = 0;
  unsigned left_ = 0;
};

// A new distance: the gamma of the high byte of 65536 - d, then its low byte.
void put_distance(bit_writer& w, unsigned distance) {
  const unsigned negative = 65536 - distance;
  w.gamma(256 - (negative >> 8));
  w.byte(uint8_t(negative & 0xFF));
}

// The stub's scan, step by step; converts each operand it takes by
// direction (+1: to the target, -1: back to rel32).
uint64_t convert_calls(std::vector<uint8_t>* image, int direction, unsigned scan) {
  std::vector<uint8_t>& d = *image;
  uint64_t count = COST_CALLS_START;
  size_t at = 1;
  long left = long(scan);  // CX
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

unsigned calls_scan(const std::vector<uint8_t>& image) {
  // The scan over every place with four bytes behind it, changing
  // nothing: the place of the last E8h it takes.
  unsigned last = 0;
  size_t at = 1;
  for (long left = long(image.size()) - 5; left > 0;) {
    --left;
    if (image[at++] != CALL_OPCODE || image[at - 2] != CALL_PREFIX)
      continue;
    last = unsigned(at - 1);
    at += 5;
    left -= 5;
  }
  return last;
}

void calls_to_targets(std::vector<uint8_t>* image, unsigned scan) { convert_calls(image, +1, scan); }

uint64_t calls_to_relative(std::vector<uint8_t>* image, unsigned scan) { return convert_calls(image, -1, scan); }

packed pack(const std::vector<uint8_t>& original) {
  std::vector<uint8_t> image = original;
  const unsigned scan = calls_scan(original);
  calls_to_targets(&image, scan);
  const size_t n = image.size();
  match_list others;
  const match_list matches = find_matches(image, &others);
  // after[p]: the best ways to p ending in literals; matched[p]: in a match.
  std::vector<ways> after(n + 1), matched(n + 1);
  // The first run has no flag before it: the start is a state after a
  // match whose next flag is free.
  step start;
  start.cost = -FLAG;
  matched[0].offer(start);
  const double LITERAL = 1 + INSTRUCTIONS_PER_BYTE;  // rep movsb's step and the byte
  // The longer runs of literals from the best way only, a sliding minimum
  // for each length class of gamma: a run from p to t costs
  // matched[p] - p * LITERAL + t * LITERAL + the class's.
  std::deque<uint32_t> window[GAMMA_CLASSES];
  auto key = [&](uint32_t p) { return matched[p].best() - p * LITERAL; };
  for (size_t t = 0; t <= n; ++t) {
    auto run = [&](uint32_t p, unsigned way) {
      const step& from = matched[p].way[way];
      step s;
      s.cost = from.cost + (t - p) * LITERAL + FLAG + gamma_cost(unsigned(t - p)) + COST_LITERALS;
      s.from = p;
      s.from_match = 1;
      s.from_way = uint8_t(way);
      s.what = LITERALS;
      s.last = from.last;
      after[t].offer(s);
    };
    for (unsigned length = 1; length <= SHORT_RUN && length <= t; ++length)
      for (unsigned way = 0; way < matched[t - length].count; ++way)
        run(uint32_t(t - length), way);
    for (unsigned k = 0; k < GAMMA_CLASSES && t > 0; ++k) {
      const size_t low = size_t(1) << k, high = (size_t(2) << k) - 1;
      std::deque<uint32_t>& w = window[k];
      if (t >= low && matched[t - low].count) {
        const uint32_t p = uint32_t(t - low);
        while (!w.empty() && key(w.back()) >= key(p))
          w.pop_back();
        w.push_back(p);
      }
      while (!w.empty() && w.front() + high < t)
        w.pop_front();
      if (!w.empty() && t - w.front() > SHORT_RUN)
        run(w.front(), 0);
    }
    after[t].settle();
    matched[t].settle();
    if (t == n)
      break;
    auto relax = [&](const step& here, uint8_t from_match, uint8_t way, unsigned length, unsigned distance, double cost,
                     uint8_t what) {
      step s;
      s.cost = here.cost + cost;
      s.from = uint32_t(t);
      s.from_match = from_match;
      s.from_way = way;
      s.what = what;
      s.distance = uint16_t(distance);
      s.last = uint16_t(distance);
      matched[t + length].offer(s);
    };
    for (unsigned way = 0; way < after[t].count; ++way) {
      const step& lit = after[t].way[way];
      if (lit.last == 0)
        continue;
      // Up to GOOD_LENGTH: a longer run is the new distance's whole match.
      size_t length = 0;
      while (t + length < n && length < GOOD_LENGTH && image[t + length - lit.last] == image[t + length])
        ++length;
      for (unsigned l = 1; l <= length; ++l)
        relax(lit, 0, uint8_t(way), l, lit.last, repeat_cost(l), REPEAT);
    }
    // A new distance costs the same from every way: from the best of each state.
    auto fresh = [&](unsigned length, unsigned distance) {
      const double cost = new_cost(length, distance);
      if (after[t].count)
        relax(after[t].way[0], 0, 0, length, distance, cost, NEW);
      if (matched[t].count && t > 0)
        relax(matched[t].way[0], 1, 0, length, distance, cost, NEW);
    };
    unsigned shorter = MIN_NEW;
    for (const auto& [longest, distance] : matches[t]) {
      // Past GOOD_LENGTH only the whole match.
      for (unsigned l = shorter; l <= longest; l = l < GOOD_LENGTH || l == longest ? l + 1 : longest)
        fresh(l, distance);
      shorter = longest + 1;
    }
    for (const auto& [longest, distance] : others[t])
      for (unsigned l = MIN_NEW; l <= longest && l <= GOOD_LENGTH; ++l)
        fresh(l, distance);
  }

  // Back from the end, then the tokens forward.
  struct token {
    uint8_t what;
    uint32_t at, length;
    unsigned distance;
  };
  std::vector<token> tokens;
  bool in_match = matched[n].best() < after[n].best();
  unsigned way = 0;
  for (size_t p = n; p > 0;) {
    const step& s = (in_match ? matched[p] : after[p]).way[way];
    tokens.push_back({s.what, s.from, uint32_t(p - s.from), s.distance});
    p = s.from;
    in_match = s.from_match;
    way = s.from_way;
  }
  std::reverse(tokens.begin(), tokens.end());

  bit_writer w;
  bool first = true;
  for (const token& k : tokens) {
    if (!first)
      w.bit(k.what == NEW);  // after literals 0 is a repeat, after a match 0 is literals
    first = false;
    if (k.what == LITERALS) {
      w.gamma(k.length);
      for (uint32_t i = 0; i < k.length; ++i)
        w.byte(image[k.at + i]);
    } else if (k.what == REPEAT) {
      w.gamma(k.length);
    } else {
      put_distance(w, k.distance);
      w.gamma(k.length - 1);
    }
  }
  w.bit(1);
  w.gamma(END_MARK);

  packed result;
  result.stream = w.out;
  result.calls_scan = scan;
  std::vector<uint8_t> check;
  if (!unpack(result.stream, n, scan, &check, &result.instructions) || check != original)
    result.stream.clear();  // cannot happen; the caller refuses an empty stream
  return result;
}

bool unpack(const std::vector<uint8_t>& stream, size_t length, unsigned calls, std::vector<uint8_t>* out,
            uint64_t* instructions) {
  out->clear();
  uint64_t count = COST_START + (stream.size() + 1) / 2;
  size_t in = 0;
  unsigned word = 0, left = 0;  // the bits not yet taken, at the top of word
  bool ok = true;
  auto byte = [&]() -> unsigned {
    if (in >= stream.size()) {
      ok = false;
      return 0;
    }
    return stream[in++];
  };
  auto bit = [&]() -> unsigned {
    count += COST_BIT;
    if (left == 0) {
      count += COST_REFILL;
      word = byte();
      word |= byte() << 8;
      left = BITS_PER_WORD;
    }
    --left;
    return word >> left & 1;
  };
  auto gamma = [&]() -> unsigned {
    count += COST_GAMMA;
    unsigned v = 1;
    while (ok && !bit()) {
      v = v << 1 | bit();
      count += COST_GAMMA_BIT;
      if (v > 0xFFFF)
        ok = false;
    }
    return v;
  };
  unsigned distance = 0;  // of the last match
  auto copy = [&](unsigned size) {
    if (distance > out->size() || out->size() + size > length) {
      ok = false;
      return;
    }
    for (unsigned i = 0; i < size; ++i)
      out->push_back((*out)[out->size() - distance]);
    count += COST_COPY + size;
  };
  bool literals = true;  // the stream starts with a run of literals
  for (;;) {
    bool fresh = false;
    if (literals) {
      const unsigned size = gamma();
      if (!ok || size > stream.size() - in || out->size() + size > length)
        return false;
      out->insert(out->end(), stream.begin() + long(in), stream.begin() + long(in + size));
      in += size;
      count += COST_LITERALS + size;
      fresh = bit();
      count += COST_FLAG;
      if (!fresh) {
        if (distance == 0)
          return false;
        copy(gamma());
      }
    } else {
      fresh = true;
    }
    if (fresh) {
      const unsigned high = gamma();
      if (!ok)
        return false;
      if (high == END_MARK) {
        count += COST_END + calls_to_relative(out, calls) + COST_STARTED;
        *instructions = count;
        return out->size() == length && in == stream.size();
      }
      if (high > END_MARK)
        return false;
      count += COST_DISTANCE;
      distance = 65536 - ((256 - high) << 8 | byte());
      const unsigned size = gamma() + 1;
      count += COST_LENGTH;
      copy(size);
    }
    if (!ok)
      return false;
    literals = !bit();
    count += COST_FLAG;
  }
}

unsigned distance_priced_bits(unsigned distance) { return gamma_bits(distance_gamma(distance)) + 8; }

unsigned distance_written_bits(unsigned distance) {
  bit_writer w;
  put_distance(w, distance);
  return unsigned(w.bits);
}

}  // namespace imagelz
