// Host-only encoder of the general method (LZ77 + canonical Huffman codes in
// blocks). Packing happens once, so it spends its time on the user's wait,
// but a bounded amount of it per byte, so that a file of any shape and size
// packs in time and memory linear in it: a binary tree finds the nearest
// match of every length at every position; an optimal parse by dynamic
// programming, a segment of the file at a time, prices
// each step by its bits (from the code lengths of the previous pass, block
// by block) and by the decoder's instructions, bytes weighed against
// instructions as below; the blocks are split where new tables save more
// than they cost; each table's longest code is chosen the same way.
#include "cmp/encode_lz.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "cmp/encode.h"
#include "cmp/encode_methods.h"

void lz_bit_writer::put(uint32_t value, unsigned bits) {
  total += bits;
  if (!out)
    return;
  acc = acc << bits | (value & ((1ull << bits) - 1));
  pending += bits;
  while (pending >= 8) {
    pending -= 8;
    out->push_back(static_cast<uint8_t>(acc >> pending));
  }
}

void lz_bit_writer::finish() {
  if (pending)
    put(0, 8 - pending);
}

namespace {

// One code: per symbol its length and its bits.
struct code {
  std::vector<uint8_t> len;
  std::vector<uint32_t> bits;
};

code make_code(const std::vector<uint8_t>& lengths) {
  code c;
  c.len = lengths;
  c.bits.assign(lengths.size(), 0);
  int table_bits = lz_canonical(lengths.data(), static_cast<unsigned>(lengths.size()),
                                [&](unsigned s, uint32_t first, uint32_t, unsigned len) {
                                  c.bits[s] = first;
                                  (void)len;
                                });
  for (size_t s = 0; s < lengths.size(); s++) {
    if (table_bits == 0)
      c.len[s] = 0;  // the one-symbol code takes no bits
    else if (lengths[s])
      c.bits[s] >>= table_bits - lengths[s];
  }
  return c;
}

void put_symbol(lz_bit_writer& w, const code& c, unsigned s) { w.put(c.bits[s], c.len[s]); }

}  // namespace

std::vector<uint8_t> lz_code_lengths(const std::vector<uint32_t>& counts, unsigned limit) {
  size_t n = counts.size();
  std::vector<uint8_t> len(n, 0);
  std::vector<unsigned> used;
  for (size_t s = 0; s < n; s++)
    if (counts[s])
      used.push_back(static_cast<unsigned>(s));
  if (used.empty())
    return len;
  if (used.size() == 1) {
    len[used[0]] = 1;
    return len;
  }
  while ((1ull << limit) < used.size())
    limit++;  // no code of that many symbols fits the limit
  // Package-merge: the optimal lengths within the limit. Each level's list
  // is the symbols merged with the pairs of the level below, by weight (a
  // symbol first on a tie); the first 2n - 2 items of the last list each
  // add one to the length of every symbol under them. The items taken from
  // a list are always a prefix of it, and the symbols among them the
  // lightest, so per level it is enough to count them: a prefix of m items
  // holding k symbols adds one to the k lightest and takes the first
  // 2 (m - k) items of the level below.
  std::sort(used.begin(), used.end(),
            [&](unsigned a, unsigned b) { return counts[a] != counts[b] ? counts[a] < counts[b] : a < b; });
  const size_t symbols = used.size();
  // Per level, the merged list as weights and whether each item is a symbol.
  static std::vector<uint64_t> weight;
  static std::vector<uint8_t> is_symbol;
  static std::vector<size_t> level_start, level_size;
  weight.clear();
  is_symbol.clear();
  level_start.assign(limit, 0);
  level_size.assign(limit, 0);
  for (size_t i = 0; i < symbols; i++) {
    weight.push_back(counts[used[i]]);
    is_symbol.push_back(1);
  }
  level_size[0] = symbols;
  for (unsigned depth = 1; depth < limit; depth++) {
    const size_t below = level_start[depth - 1], below_size = level_size[depth - 1];
    level_start[depth] = weight.size();
    size_t i = 0, j = 0;
    const size_t pairs = below_size / 2;
    while (i < symbols || j < pairs) {
      const uint64_t pair = j < pairs ? weight[below + 2 * j] + weight[below + 2 * j + 1] : 0;
      if (j == pairs || (i < symbols && counts[used[i]] <= pair)) {
        weight.push_back(counts[used[i++]]);
        is_symbol.push_back(1);
      } else {
        weight.push_back(pair);
        is_symbol.push_back(0);
        j++;
      }
    }
    level_size[depth] = weight.size() - level_start[depth];
  }
  size_t take = 2 * symbols - 2;
  for (unsigned depth = limit; depth-- > 0;) {
    size_t taken_symbols = 0;
    for (size_t i = 0; i < take; i++)
      taken_symbols += is_symbol[level_start[depth] + i];
    for (size_t i = 0; i < taken_symbols; i++)
      len[used[i]]++;
    take = 2 * (take - taken_symbols);
  }
  return len;
}

void lz_put_tables(lz_bit_writer& w, const uint8_t* main_lengths, unsigned main_count, const uint8_t* distance_lengths,
                   unsigned distance_count) {
  std::vector<uint8_t> all(main_lengths, main_lengths + main_count);
  all.insert(all.end(), distance_lengths, distance_lengths + distance_count);
  // The lengths as code-length symbols with their extra bits.
  struct cl_item {
    uint8_t sym, extra_bits;
    uint8_t extra;
  };
  std::vector<cl_item> items;
  for (size_t i = 0; i < all.size();) {
    size_t run = 1;
    while (i + run < all.size() && all[i + run] == all[i])
      run++;
    if (all[i] == 0 && run >= 3) {
      run = std::min<size_t>(run, 138);
      if (run >= 11)
        items.push_back({LZ_CL_LONG_ZEROS, 7, static_cast<uint8_t>(run - 11)});
      else
        items.push_back({LZ_CL_ZEROS, 3, static_cast<uint8_t>(run - 3)});
      i += run;
      continue;
    }
    items.push_back({all[i], 0, 0});
    i++;
    run--;
    while (all[i - 1] != 0 && run >= 3) {
      size_t r = std::min<size_t>(run, 6);
      items.push_back({LZ_CL_REPEAT, 2, static_cast<uint8_t>(r - 3)});
      i += r;
      run -= r;
    }
  }
  std::vector<uint32_t> counts(LZ_CL_SYMBOLS, 0);
  for (auto& it : items)
    counts[it.sym]++;
  std::vector<uint8_t> cl_len = lz_code_lengths(counts, LZ_CL_MAX_BITS);
  code cl = make_code(cl_len);
  unsigned cl_count = LZ_CL_SYMBOLS;
  while (cl_count > 1 && cl_len[LZ_CL_ORDER[cl_count - 1]] == 0)
    cl_count--;
  w.put(main_count - LZ_FIRST_LENGTH - 1, 5);
  w.put(distance_count, 6);
  w.put(cl_count - 1, 4);
  for (unsigned i = 0; i < cl_count; i++)
    w.put(cl_len[LZ_CL_ORDER[i]], 3);
  for (auto& it : items) {
    put_symbol(w, cl, it.sym);
    w.put(it.extra, it.extra_bits);
  }
}

namespace {

// What the decoder spends, in instructions of EXPLODE's build, as a linear
// model of what it does: a table entry 5 and a code length read 30 as
// measured on streams that differ in those only (bench/lz_fit.py says how),
// the rest a weighted least squares (relative errors) over the counts of
// bench/count_decode.sh on the package, the second corpus and ten synthetic
// files. A change to the decoder or its flags needs a new fit.
struct cost_fit {
  double setup, block, entry, length, literal, match, copied, input;
};
constexpr cost_fit COST = {2772, 0, 5, 30, 23.88, 141.52, 2.84, 23.37};
// One byte less to read from the floppy is worth CMP_BYTE_WORTH
// instructions (cmp/reference_pcs.h: the floppy's rate against the two
// reference PCs' instructions a second, their waits together; cmppack facts
// prints it); the packer weighs it more only where a
// size goal asks (cmp_encode_best).
constexpr double BYTE_WORTH = CMP_BYTE_WORTH;
// The worth of a bit the present encoding weighs with (BYTE_WORTH / 8 but
// for cmp_encode_lz_weighted); the encoder runs on one thread.
double bit_worth = BYTE_WORTH / 8;

// lz_value_symbol by the top bit's index, as the encoder asks for one per
// match it prices.
inline unsigned value_symbol(uint32_t v) {
  if (v < LZ_DIRECT_VALUES)
    return v;
  const unsigned top = 31 - static_cast<unsigned>(__builtin_clz(v));
  return top * 2 + ((v >> (top - 1)) & 1) + 8;
}

unsigned distance_symbol(const lz_op& op) {
  return op.kind == LZ_REP ? op.rep_index : LZ_REPEATS + value_symbol(op.dist - 1);
}
unsigned length_symbol(const lz_op& op) { return LZ_FIRST_LENGTH + value_symbol(op.len - LZ_MIN_MATCH); }

struct block_counts {
  std::vector<uint32_t> main, distance;
  uint64_t literals = 0, matches = 0, copied = 0, extra_bits = 0;
};

block_counts count_block(const std::vector<lz_op>& ops, size_t from, size_t to, bool last) {
  block_counts c;
  c.main.assign(LZ_MAIN_SYMBOLS, 0);
  c.distance.assign(LZ_DISTANCE_SYMBOLS, 0);
  for (size_t i = from; i < to; i++) {
    const lz_op& op = ops[i];
    if (op.kind == LZ_LITERAL) {
      c.main[op.byte]++;
      c.literals++;
      continue;
    }
    unsigned ls = length_symbol(op), ds = distance_symbol(op);
    c.main[ls]++;
    c.distance[ds]++;
    c.matches++;
    c.copied += op.len;
    c.extra_bits += lz_extra_bits(ls - LZ_FIRST_LENGTH) + (ds >= LZ_REPEATS ? lz_extra_bits(ds - LZ_REPEATS) : 0);
  }
  if (!last)
    c.main[LZ_END_OF_BLOCK]++;
  return c;
}

unsigned used_count(const std::vector<uint8_t>& len, unsigned at_least) {
  unsigned n = static_cast<unsigned>(len.size());
  while (n > at_least && len[n - 1] == 0)
    n--;
  return n;
}

// A block's codes, chosen: for each table the longest code that makes the
// least of bits and table-building work together.
struct block_plan {
  std::vector<uint8_t> main_len, distance_len;
  double time = 0;  // instructions and the bits' worth
  uint64_t bits = 0;
  double instructions = 0;
  uint64_t entries = 0;  // of the tables built
};

double table_time(const std::vector<uint32_t>& counts, unsigned limit, bool exact, std::vector<uint8_t>* best) {
  double best_time = 0;
  bool any = false;
  unsigned symbols = 0;
  for (uint32_t c : counts)
    symbols += c != 0;
  if ((1u << limit) < symbols)
    limit = LZ_MAX_CODE_BITS;
  for (unsigned bits = limit; bits >= 1 && (1u << bits) >= symbols; bits--) {
    std::vector<uint8_t> len = lz_code_lengths(counts, bits);
    uint64_t kraft = 0;
    unsigned longest = 0;
    double body = 0;
    for (size_t s = 0; s < len.size(); s++)
      if (len[s]) {
        kraft += 1ull << (LZ_MAX_CODE_BITS - len[s]);
        longest = std::max<unsigned>(longest, len[s]);
        body += static_cast<double>(counts[s]) * len[s];
      }
    unsigned used = 0;
    for (uint8_t l : len)
      used += l != 0;
    if (used == 1)
      body = 0, longest = 0;
    double t = body * bit_worth + COST.entry * static_cast<double>(1u << longest);
    if (!any || t < best_time) {
      best_time = t;
      *best = len;
      any = true;
    }
    if (longest < bits || exact)
      break;  // a lower limit changes nothing more
  }
  return best_time;
}

block_plan plan_block(const block_counts& c, unsigned main_limit = LZ_MAX_CODE_BITS,
                      unsigned distance_limit = LZ_MAX_DISTANCE_BITS, bool exact = false) {
  block_plan p;
  table_time(c.main, main_limit, exact, &p.main_len);
  table_time(c.distance, distance_limit, exact, &p.distance_len);
  lz_bit_writer w{nullptr};
  lz_put_tables(w, p.main_len.data(), used_count(p.main_len, LZ_FIRST_LENGTH + 1), p.distance_len.data(),
                used_count(p.distance_len, 0));
  code mc = make_code(p.main_len), dc = make_code(p.distance_len);
  uint64_t bits = w.total + c.extra_bits;
  unsigned longest_main = 0, longest_distance = 0;
  for (size_t s = 0; s < c.main.size(); s++) {
    bits += static_cast<uint64_t>(c.main[s]) * mc.len[s];
    longest_main = std::max<unsigned>(longest_main, mc.len[s]);
  }
  for (size_t s = 0; s < c.distance.size(); s++) {
    bits += static_cast<uint64_t>(c.distance[s]) * dc.len[s];
    longest_distance = std::max<unsigned>(longest_distance, dc.len[s]);
  }
  p.bits = bits;
  p.entries = (1u << longest_main) + (1u << longest_distance);
  p.instructions =
      COST.block + COST.entry * static_cast<double>(p.entries) +
      COST.length * static_cast<double>(used_count(p.main_len, LZ_FIRST_LENGTH + 1) + used_count(p.distance_len, 0)) +
      COST.literal * static_cast<double>(c.literals) + COST.match * static_cast<double>(c.matches) +
      COST.copied * static_cast<double>(c.copied) + COST.input * static_cast<double>(bits) / 8;
  p.time = p.instructions + static_cast<double>(bits) * bit_worth;
  return p;
}

// Codes ops in the given blocks into w, the last block of a segment that
// ends the file without its end symbol; adds the decoder's work to *work
// and returns its instructions (the file's set-up not included).
double code_blocks(const std::vector<lz_op>& ops, const std::vector<size_t>& starts, unsigned main_limit,
                   unsigned distance_limit, bool exact, bool ends_file, lz_bit_writer& w, lz_work* work) {
  double instructions = 0;
  for (size_t b = 0; b < starts.size(); b++) {
    size_t from = starts[b], to = b + 1 < starts.size() ? starts[b + 1] : ops.size();
    bool last = ends_file && b + 1 == starts.size();
    block_counts c = count_block(ops, from, to, last);
    block_plan p = plan_block(c, main_limit, distance_limit, exact);
    instructions += p.instructions;
    work->blocks++;
    work->entries += p.entries;
    work->lengths += used_count(p.main_len, LZ_FIRST_LENGTH + 1) + used_count(p.distance_len, 0);
    work->literals += c.literals;
    work->matches += c.matches;
    work->copied += c.copied;
    lz_put_tables(w, p.main_len.data(), used_count(p.main_len, LZ_FIRST_LENGTH + 1), p.distance_len.data(),
                  used_count(p.distance_len, 0));
    code mc = make_code(p.main_len), dc = make_code(p.distance_len);
    for (size_t i = from; i < to; i++) {
      const lz_op& op = ops[i];
      if (op.kind == LZ_LITERAL) {
        put_symbol(w, mc, op.byte);
        continue;
      }
      unsigned ls = length_symbol(op), ds = distance_symbol(op);
      put_symbol(w, mc, ls);
      w.put(op.len - LZ_MIN_MATCH - lz_value_base(ls - LZ_FIRST_LENGTH), lz_extra_bits(ls - LZ_FIRST_LENGTH));
      put_symbol(w, dc, ds);
      if (ds >= LZ_REPEATS)
        w.put(op.dist - 1 - lz_value_base(ds - LZ_REPEATS), lz_extra_bits(ds - LZ_REPEATS));
    }
    if (!last)
      put_symbol(w, mc, LZ_END_OF_BLOCK);
  }
  return instructions;
}

// Blocks: halves kept apart where that saves time, down to 2 KB of output.
constexpr uint32_t MIN_BLOCK_BYTES = 2048;
constexpr int CUTS = 8;  // a block is cut at one of its eighths

// The symbol counts of the ops between two of the eighths of a block
// (counted once per eighth and summed), so that a level of the split reads
// each op once, not once for every cut tried.
block_counts sum_counts(const block_counts* eighth, int from, int to, bool last) {
  block_counts c;
  c.main.assign(LZ_MAIN_SYMBOLS, 0);
  c.distance.assign(LZ_DISTANCE_SYMBOLS, 0);
  for (int k = from; k < to; k++) {
    for (unsigned s = 0; s < LZ_MAIN_SYMBOLS; s++)
      c.main[s] += eighth[k].main[s];
    for (unsigned s = 0; s < LZ_DISTANCE_SYMBOLS; s++)
      c.distance[s] += eighth[k].distance[s];
    c.literals += eighth[k].literals;
    c.matches += eighth[k].matches;
    c.copied += eighth[k].copied;
    c.extra_bits += eighth[k].extra_bits;
  }
  c.main[LZ_END_OF_BLOCK] = last ? 0 : 1;
  return c;
}

void split(const std::vector<lz_op>& ops, const std::vector<uint32_t>& at, size_t from, size_t to, bool last,
           std::vector<size_t>* starts, int depth) {
  uint32_t bytes = at[to] - at[from];
  size_t best_mid = 0;
  if (bytes >= 2 * MIN_BLOCK_BYTES && depth < 12) {
    size_t cut[CUTS + 1];
    cut[0] = from;
    cut[CUTS] = to;
    for (int k = 1; k < CUTS; k++) {
      uint32_t target = at[from] + static_cast<uint32_t>(static_cast<uint64_t>(bytes) * k / CUTS);
      cut[k] = static_cast<size_t>(std::lower_bound(at.begin() + from, at.begin() + to, target) - at.begin());
    }
    block_counts eighth[CUTS];
    for (int k = 0; k < CUTS; k++)
      eighth[k] = count_block(ops, cut[k], cut[k + 1], true);
    double best = plan_block(sum_counts(eighth, 0, CUTS, last)).time;
    for (int k = 1; k < CUTS; k++) {
      size_t mid = cut[k];
      if (mid <= from || mid >= to)
        continue;
      double t = plan_block(sum_counts(eighth, 0, k, false)).time + plan_block(sum_counts(eighth, k, CUTS, last)).time;
      if (t < best) {
        best = t;
        best_mid = mid;
      }
    }
  }
  if (!best_mid) {
    starts->push_back(from);
    return;
  }
  split(ops, at, from, best_mid, false, starts, depth + 1);
  split(ops, at, best_mid, to, last, starts, depth + 1);
}

// A segment's blocks; its last one ends the file or the segment.
std::vector<size_t> choose_blocks(const std::vector<lz_op>& ops, bool ends_file) {
  std::vector<uint32_t> at(ops.size() + 1, 0);
  for (size_t i = 0; i < ops.size(); i++)
    at[i + 1] = at[i] + (ops[i].kind == LZ_LITERAL ? 1 : ops[i].len);
  std::vector<size_t> starts;
  split(ops, at, 0, ops.size(), ends_file, &starts, 0);
  return starts;
}

unsigned common_length(const uint8_t* a, const uint8_t* b, unsigned limit) {
  unsigned n = 0;
  for (; n + 8 <= limit; n += 8) {
    uint64_t x, y;
    std::memcpy(&x, a + n, 8);
    std::memcpy(&y, b + n, 8);
    if (x != y)
      return n + static_cast<unsigned>(__builtin_ctzll(x ^ y)) / 8;
  }
  while (n < limit && a[n] == b[n])
    n++;
  return n;
}

// What is known of the bytes at a few distances that recur position after
// position (a run of one byte, a pattern repeated, a long copy): from
// position `from` up to `to` they equal the bytes `dist` before them, and
// `ended` says that the byte at `to` differs (or the data ends there). The
// next position's match at that distance is then known without comparing
// it again, so a repeat of L bytes costs L compares, not L^2 / 2.
struct repeat_memo {
  static constexpr int SLOTS = 4;
  static constexpr unsigned WORTH = 32;  // shorter matches are compared afresh
  uint32_t dist[SLOTS] = {}, from[SLOTS] = {}, to[SLOTS] = {};
  bool ended[SLOTS] = {};
  int next = 0;
};

// The bytes at i that equal those dist before, at most limit, the first
// `known` of them known to; end: the data's end.
unsigned repeat_length(repeat_memo& m, const uint8_t* d, uint32_t end, uint32_t i, uint32_t dist, unsigned limit,
                       unsigned known_equal = 0) {
  for (int s = 0; s < repeat_memo::SLOTS; s++) {
    if (m.dist[s] != dist || i < m.from[s] || i >= m.to[s])
      continue;
    unsigned known = m.to[s] - i;
    if (known >= limit)
      return limit;
    if (m.ended[s])
      return known;
    unsigned more = common_length(d + m.to[s], d + m.to[s] - dist, limit - known);
    m.to[s] += more;
    m.ended[s] = known + more < limit || m.to[s] == end;
    return known + more;
  }
  unsigned len = known_equal + common_length(d + i + known_equal, d + i + known_equal - dist, limit - known_equal);
  if (len >= repeat_memo::WORTH) {
    int s = m.next;
    m.next = (m.next + 1) % repeat_memo::SLOTS;
    m.dist[s] = dist;
    m.from[s] = i;
    m.to[s] = i + len;
    m.ended[s] = len < limit || i + len == end;
  }
  return len;
}

// Matches: for each position, for each length reached, the nearest
// distance that reaches it. Two-byte matches from the last position with
// the same two bytes; longer ones from a binary tree per hash of three
// bytes (as LZMA's match finder keeps them): the window's positions with
// that hash ordered by the bytes that follow them, each newer than the
// positions below it. Those that share their first L bytes with the
// present position are neighbours in that order, and the newest of them
// lies on the path down to where it belongs, so the walk that puts it at
// the root meets, for every length, the nearest position reaching it.
// A match of NICE_LENGTH or more is taken whole: the walk ends there, and
// the positions it covers are only put into the trees, with no matches of
// their own (the parse goes past them too), so that a long repeat costs
// a few steps a byte.
constexpr int TREE_DEPTH = 256;  // nodes a walk visits at most
constexpr int HASH_BITS = 18;
constexpr unsigned NICE_LENGTH = 1024;
// A tree node's two links live in a ring of twice the window, so that the
// present position's slot is never that of one still in reach.
constexpr uint32_t TREE_RING = 2 * LZ_WINDOW;

struct match {
  uint16_t len;
  uint16_t dist;  // less 1
};
struct match_table {
  std::vector<uint32_t> first;  // per position of the segment, then its end
  std::vector<match> all;
};

// The trees over the whole file, kept from one segment to the next.
struct match_finder {
  std::vector<int32_t> head3, head2, links;  // links: per ring slot, the lesser then the greater subtree
  repeat_memo memo;
  uint32_t covered = 0;  // positions before this lie inside a match taken whole
  match_finder() : head3(1u << HASH_BITS, -1), head2(1u << 16, -1), links(2 * TREE_RING, -1) {}
};

void find_matches(const uint8_t* d, uint32_t n, uint32_t from, uint32_t to, match_finder& f, match_table* t) {
  t->first.assign(to - from + 1, 0);
  t->all.clear();
  for (uint32_t i = from; i < to; i++) {
    t->first[i - from] = static_cast<uint32_t>(t->all.size());
    const unsigned limit = std::min<uint32_t>(LZ_MAX_MATCH, to - i);
    // The tree sees to the file's end: were its walk cut where a segment
    // ends, the nodes it took for equal would stay out of order for the
    // segments after, whose walks trust the bytes each side is known to
    // share. Matches are cut at the segment's end as they are recorded.
    const unsigned reach = std::min<uint32_t>(LZ_MAX_MATCH, n - i);
    const bool search = i >= f.covered;
    unsigned best = 1;
    if (limit >= 2) {
      unsigned key2 = d[i] | d[i + 1] << 8;
      int32_t c = f.head2[key2];
      if (search && c >= 0 && i - c <= LZ_WINDOW) {
        unsigned len = repeat_length(f.memo, d, n, i, i - static_cast<uint32_t>(c), limit);
        t->all.push_back({static_cast<uint16_t>(len), static_cast<uint16_t>(i - static_cast<uint32_t>(c) - 1)});
        best = len;
      }
      f.head2[key2] = static_cast<int32_t>(i);
    }
    if (reach >= 3) {
      uint32_t h = ((d[i] << 16 | d[i + 1] << 8 | d[i + 2]) * 2654435761u) >> (32 - HASH_BITS);
      int32_t c = f.head3[h];
      f.head3[h] = static_cast<int32_t>(i);
      // The walk puts i at the root: the nodes below it in byte order go
      // to its lesser side, the others to its greater.
      int32_t* lesser = &f.links[2 * (i % TREE_RING)];
      int32_t* greater = lesser + 1;
      unsigned lesser_len = 0, greater_len = 0;  // bytes each side is known to share with i's
      const unsigned enough = std::min(reach, NICE_LENGTH);
      for (int depth = 0;; depth++) {
        const uint32_t dist = i - static_cast<uint32_t>(c);
        if (c < 0 || dist > LZ_WINDOW || depth == TREE_DEPTH) {
          *lesser = *greater = -1;
          break;
        }
        int32_t* pair = &f.links[2 * (static_cast<uint32_t>(c) % TREE_RING)];
        unsigned len = std::min(lesser_len, greater_len);
        if (d[c + len] == d[i + len])
          len = len + 1 >= enough ? enough : repeat_length(f.memo, d, n, i, dist, reach, len + 1);
        if (search && std::min(len, limit) > best) {
          best = std::min(len, limit);
          t->all.push_back({static_cast<uint16_t>(best), static_cast<uint16_t>(dist - 1)});
        }
        if (len >= enough) {
          // As good as equal: c's subtrees become i's, c leaves the tree.
          *lesser = pair[0];
          *greater = pair[1];
          break;
        }
        if (d[c + len] < d[i + len]) {
          *lesser = c;
          lesser = &pair[1];
          c = *lesser;
          lesser_len = len;
        } else {
          *greater = c;
          greater = &pair[0];
          c = *greater;
          greater_len = len;
        }
      }
    }
    if (search && best >= NICE_LENGTH)
      f.covered = i + best;
  }
  t->first[to - from] = static_cast<uint32_t>(t->all.size());
}

constexpr unsigned FULL_LENGTHS = 48;  // beyond, only a match's longest length is tried

// Prices of one block's symbols in instructions' worth: bits by the code
// lengths (a symbol without a code as a long one), plus the decoder's work;
// and of a match's length with its extra bits and copying, the first
// FULL_LENGTHS of them kept at hand.
struct prices {
  float main[LZ_MAIN_SYMBOLS];
  float distance[LZ_DISTANCE_SYMBOLS];
  double length[FULL_LENGTHS + 1];
};

double length_price(const prices& p, unsigned len) {
  unsigned ls = value_symbol(len - LZ_MIN_MATCH);
  return p.main[LZ_FIRST_LENGTH + ls] + lz_extra_bits(ls) * bit_worth + COST.match + COST.copied * len;
}

// A code's one symbol takes no bits (as make_code writes it).
bool single_symbol(const std::vector<uint8_t>& len) {
  unsigned used = 0;
  for (uint8_t l : len)
    used += l != 0;
  return used == 1;
}

void prices_from(const block_plan* p, prices* out) {
  const bool one_main = p && single_symbol(p->main_len), one_distance = p && single_symbol(p->distance_len);
  for (unsigned s = 0; s < LZ_MAIN_SYMBOLS; s++) {
    unsigned len = p && p->main_len[s] ? p->main_len[s] : (s < 256 ? 9 : 7);
    if (p && !p->main_len[s])
      len = 13;
    out->main[s] = static_cast<float>((one_main && p->main_len[s] ? 0 : len) * bit_worth);
  }
  for (unsigned s = 0; s < LZ_DISTANCE_SYMBOLS; s++) {
    unsigned len = p && p->distance_len[s] ? p->distance_len[s] : 5;
    if (p && !p->distance_len[s])
      len = 10;
    out->distance[s] = static_cast<float>((one_distance && p->distance_len[s] ? 0 : len) * bit_worth);
  }
  for (unsigned len = LZ_MIN_MATCH; len <= FULL_LENGTHS; len++)
    out->length[len] = length_price(*out, len);
}

double literal_price(const prices& p, uint8_t byte) { return p.main[byte] + COST.literal; }
// A distance symbol (a repeat's index or 3 + a distance's slot) and its extra bits.
double distance_price(const prices& p, unsigned ds) {
  return p.distance[ds] + (ds >= LZ_REPEATS ? lz_extra_bits(ds - LZ_REPEATS) * bit_worth : 0);
}

// The cheapest way into a position: the step that ends there and the
// repeat distances after it (distances less 1, as they fit 16 bits); its
// cost in an array of its own, as the parse compares many of those for
// each step it writes.
struct node {
  uint16_t len;   // 1 for a literal
  uint16_t dist;  // a match's distance less 1, a repeat's index
  uint16_t rep[LZ_REPEATS];
  uint8_t kind;
};
struct parse_nodes {
  std::vector<double> cost;
  std::vector<node> step;
};

// The segment's data [from, to) parsed from the repeat distances *rep
// (distances), which it leaves as they are after the ops it returns.
std::vector<lz_op> parse(const uint8_t* d, uint32_t n, uint32_t from, uint32_t to, const match_table& mt,
                         const std::vector<prices>& pr, const std::vector<uint16_t>& block_of, uint32_t* rep,
                         parse_nodes& nodes) {
  const uint32_t size = to - from;
  nodes.cost.assign(size + 1, 1e300);
  nodes.step.resize(size + 1);  // read only where a cost is set
  double* costs = nodes.cost.data();
  node* nd = nodes.step.data();
  costs[0] = 0;
  for (unsigned k = 0; k < LZ_REPEATS; k++)
    nd[0].rep[k] = static_cast<uint16_t>(rep[k] - 1);
  auto relax = [&](uint32_t to_at, double cost, unsigned len, lz_kind kind, unsigned dist, const uint16_t* r) {
    if (cost >= costs[to_at])
      return;
    costs[to_at] = cost;
    node& t = nd[to_at];
    t.len = static_cast<uint16_t>(len);
    t.kind = kind;
    t.dist = static_cast<uint16_t>(dist);
    std::memcpy(t.rep, r, sizeof t.rep);
  };
  auto len_price = [&](const prices& p, unsigned len) {
    return len <= FULL_LENGTHS ? p.length[len] : length_price(p, len);
  };
  repeat_memo memo;
  for (uint32_t at = 0; at < size; at++) {
    const uint32_t i = from + at;
    const node& cur = nd[at];
    const double cur_cost = costs[at];
    const prices& p = pr[block_of[at]];
    unsigned limit = std::min<uint32_t>(LZ_MAX_MATCH, to - i);
    relax(at + 1, cur_cost + literal_price(p, d[i]), 1, LZ_LITERAL, 0, cur.rep);
    unsigned longest_rep = 0;
    for (unsigned k = 0; k < LZ_REPEATS; k++) {
      uint32_t dist = cur.rep[k] + 1u;
      if (dist > i || limit < LZ_MIN_MATCH)
        continue;
      bool seen = false;
      for (unsigned j = 0; j < k; j++)
        seen |= cur.rep[j] == cur.rep[k];
      if (seen)
        continue;
      // Most repeats fail at once: a look at two bytes before the count.
      if (d[i] != d[i - dist] || d[i + 1] != d[i + 1 - dist])
        continue;
      unsigned len = repeat_length(memo, d, n, i, dist, limit, 2);
      longest_rep = std::max(longest_rep, len);
      uint16_t nr[LZ_REPEATS] = {cur.rep[0], cur.rep[1], cur.rep[2]};
      if (k) {
        for (unsigned j = k; j > 0; j--)
          nr[j] = nr[j - 1];
        nr[0] = static_cast<uint16_t>(dist - 1);
      }
      double base = cur_cost + distance_price(p, k);
      for (unsigned l = LZ_MIN_MATCH; l <= len; l++) {
        if (l > FULL_LENGTHS && l < len)
          l = len;
        relax(at + l, base + len_price(p, l), l, LZ_REP, k, nr);
      }
    }
    unsigned from_len = LZ_MIN_MATCH, longest = 0;
    for (uint32_t j = mt.first[at]; j < mt.first[at + 1]; j++) {
      const match& mm = mt.all[j];
      longest = mm.len;
      if (mm.len <= longest_rep && mm.len > FULL_LENGTHS) {
        from_len = mm.len + 1u;
        continue;
      }
      uint16_t nr[LZ_REPEATS] = {mm.dist, cur.rep[0], cur.rep[1]};
      unsigned ds = LZ_REPEATS + value_symbol(mm.dist);
      double base = cur_cost + distance_price(p, ds);
      for (unsigned l = from_len; l <= mm.len; l++) {
        if (l > FULL_LENGTHS && l < mm.len)
          l = mm.len;
        relax(at + l, base + len_price(p, l), l, LZ_MATCH, mm.dist, nr);
      }
      from_len = std::max<unsigned>(from_len, mm.len + 1u);
    }
    // The match finder took this one whole: so does the parse, to the end
    // of the longest step relaxed from here.
    if (longest >= NICE_LENGTH)
      at += std::max(longest, longest_rep) - 1;
  }
  std::vector<lz_op> ops;
  for (uint32_t at = size; at > 0; at -= nd[at].len) {
    const node& x = nd[at];
    lz_op op{};
    op.kind = static_cast<lz_kind>(x.kind);
    op.len = x.len;
    if (x.kind == LZ_LITERAL)
      op.byte = d[from + at - 1];
    else if (x.kind == LZ_REP)
      op.rep_index = static_cast<uint8_t>(x.dist);
    else
      op.dist = x.dist + 1u;
    ops.push_back(op);
  }
  std::reverse(ops.begin(), ops.end());
  for (unsigned k = 0; k < LZ_REPEATS; k++)
    rep[k] = nd[size].rep[k] + 1u;
  return ops;
}

constexpr int PARSE_PASSES = 5;
// The file is parsed a segment at a time, so that the parse's tables stay
// this size however large the file (larger than any file of the package or
// the second corpus, which are parsed whole); matches reach back across.
constexpr uint32_t SEGMENT = 256 * 1024;

}  // namespace

lz_bits lz_bit_account(const std::vector<lz_op>& ops) {
  bit_worth = BYTE_WORTH / 8;
  lz_bits b;
  block_plan plan = plan_block(count_block(ops, 0, ops.size(), true), LZ_MAX_CODE_BITS, LZ_MAX_DISTANCE_BITS, true);
  b.estimated = plan.bits;
  lz_bit_writer header{nullptr};
  lz_put_tables(header, plan.main_len.data(), used_count(plan.main_len, LZ_FIRST_LENGTH + 1), plan.distance_len.data(),
                used_count(plan.distance_len, 0));
  b.header = header.total;
  prices p;
  prices_from(&plan, &p);
  for (const lz_op& op : ops) {
    if (op.kind == LZ_LITERAL) {
      b.priced += (literal_price(p, op.byte) - COST.literal) / bit_worth;
      continue;
    }
    const double price =
        (op.len <= FULL_LENGTHS ? p.length[op.len] : length_price(p, op.len)) + distance_price(p, distance_symbol(op));
    b.priced += (price - COST.match - COST.copied * op.len) / bit_worth;
  }
  lz_bit_writer w{nullptr};
  lz_work work;
  code_blocks(ops, {0}, LZ_MAX_CODE_BITS, LZ_MAX_DISTANCE_BITS, true, true, w, &work);
  b.written = w.total;
  return b;
}

void cmp_encode_lz_ops(const uint8_t*, const std::vector<lz_op>& ops, const lz_forcing& forcing,
                       std::vector<uint8_t>* out) {
  std::vector<size_t> starts = forcing.block_starts;
  if (starts.empty())
    starts.push_back(0);
  lz_bit_writer w{out};
  lz_work work;
  code_blocks(ops, starts, forcing.main_bits, forcing.distance_bits, true, true, w, &work);
  w.finish();
}

bool cmp_encode_lz(const uint8_t* data, size_t size, double weight, std::vector<uint8_t>* out, uint64_t* estimate) {
  lz_work w;
  *estimate = cmp_encode_lz_weighted(data, size, out, &w, BYTE_WORTH * weight);
  return true;
}

uint64_t cmp_encode_lz_work(const uint8_t* data, size_t size, std::vector<uint8_t>* out, lz_work* work) {
  return cmp_encode_lz_weighted(data, size, out, work, BYTE_WORTH);
}

uint64_t cmp_encode_lz_weighted(const uint8_t* data, size_t size, std::vector<uint8_t>* out, lz_work* work,
                                double byte_worth) {
  return cmp_encode_lz_segmented(data, size, out, work, byte_worth, SEGMENT);
}

uint64_t cmp_encode_lz_segmented(const uint8_t* data, size_t size, std::vector<uint8_t>* out, lz_work* work,
                                 double byte_worth, uint32_t segment) {
  bit_worth = byte_worth / 8;
  uint32_t n = static_cast<uint32_t>(size);
  *work = lz_work{};
  if (n == 0)
    return static_cast<uint64_t>(COST.setup);
  const size_t start = out->size();
  lz_bit_writer w{out};
  double instructions = COST.setup;
  match_finder finder;
  match_table mt;
  parse_nodes nodes;
  std::vector<uint16_t> block_of;
  uint32_t rep[LZ_REPEATS] = {LZ_REP_INIT[0], LZ_REP_INIT[1], LZ_REP_INIT[2]};
  for (uint32_t from = 0; from < n; from += segment) {
    const uint32_t to = std::min(n, from + segment);
    const bool ends_file = to == n;
    find_matches(data, n, from, to, finder, &mt);
    std::vector<prices> pr(1);
    prices_from(nullptr, &pr[0]);
    block_of.assign(to - from + 1, 0);
    std::vector<lz_op> best_ops;
    std::vector<size_t> best_starts;
    uint32_t best_rep[LZ_REPEATS] = {};
    double best_time = 0;
    for (int pass = 0; pass < PARSE_PASSES; pass++) {
      uint32_t r[LZ_REPEATS] = {rep[0], rep[1], rep[2]};
      std::vector<lz_op> ops = parse(data, n, from, to, mt, pr, block_of, r, nodes);
      std::vector<size_t> starts = choose_blocks(ops, ends_file);
      lz_bit_writer count{nullptr};
      lz_work ignored;
      double t = code_blocks(ops, starts, LZ_MAX_CODE_BITS, LZ_MAX_DISTANCE_BITS, false, ends_file, count, &ignored);
      t += static_cast<double>((count.total + 7) / 8) * 8 * bit_worth;
      // The next pass prices each position by its block's codes.
      pr.assign(starts.size(), prices{});
      uint32_t pos = 0;
      for (size_t b = 0; b < starts.size(); b++) {
        size_t first = starts[b], last = b + 1 < starts.size() ? starts[b + 1] : ops.size();
        block_plan p = plan_block(count_block(ops, first, last, ends_file && b + 1 == starts.size()));
        prices_from(&p, &pr[b]);
        for (size_t i = first; i < last; i++) {
          uint32_t len = ops[i].kind == LZ_LITERAL ? 1 : ops[i].len;
          for (uint32_t k = 0; k < len; k++)
            block_of[pos++] = static_cast<uint16_t>(b);
        }
      }
      if (pass == 0 || t < best_time) {
        best_time = t;
        best_ops.swap(ops);
        best_starts.swap(starts);
        std::memcpy(best_rep, r, sizeof best_rep);
      }
    }
    instructions +=
        code_blocks(best_ops, best_starts, LZ_MAX_CODE_BITS, LZ_MAX_DISTANCE_BITS, false, ends_file, w, work);
    std::memcpy(rep, best_rep, sizeof rep);
  }
  w.finish();
  work->input = out->size() - start;
  return static_cast<uint64_t>(instructions);
}
