// Host-only encoder of the general method (LZ77 + range coder). Files are
// small (a few hundred KB at most) and packing happens once, so
// it spends its time on size: every match the finder sees at every
// position, an optimal parse by dynamic programming over the coder's own
// prices, repeated with the prices the previous parse produced, and the
// literal and position parameters tried on the final parse.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>

#include "cmp/encode_methods.h"
#include "cmp/model_lz.h"
#include "cmp/range_encoder.h"

namespace {

const int CHAIN_DEPTH = 2048;  // candidates looked at per position
const int HASH_BITS = 18;
const int PARSE_PASSES = 7;
const double INFINITE_COST = 1e300;

struct match {
  uint16_t len;
  uint32_t dist;
};

// For every position, the matches worth a look: for each length reached,
// the nearest distance that reaches it (nearer distances code shorter).
struct match_table {
  std::vector<uint32_t> first;  // per position, index into all; one past the end at n
  std::vector<match> all;
};

unsigned common_length(const uint8_t* a, const uint8_t* b, unsigned limit) {
  unsigned n = 0;
  while (n < limit && a[n] == b[n])
    n++;
  return n;
}

void find_matches(const uint8_t* d, uint32_t n, match_table* t) {
  std::vector<int32_t> head3(1u << HASH_BITS, -1), chain(n, -1);
  std::vector<int32_t> head2(1u << 16, -1);
  t->first.assign(n + 1, 0);
  t->all.clear();
  for (uint32_t i = 0; i < n; i++) {
    t->first[i] = (uint32_t)t->all.size();
    unsigned limit = std::min<uint32_t>(LZ_MAX_MATCH, n - i);
    unsigned best = 1;
    if (limit >= 2) {
      unsigned key2 = d[i] | d[i + 1] << 8;
      int32_t c = head2[key2];
      if (c >= 0 && i - c <= LZ_WINDOW) {
        unsigned len = common_length(d + i, d + c, limit);
        t->all.push_back({(uint16_t)len, i - (uint32_t)c});
        best = len;
      }
      head2[key2] = (int32_t)i;
    }
    if (limit >= 3) {
      uint32_t h = ((d[i] << 16 | d[i + 1] << 8 | d[i + 2]) * 2654435761u) >> (32 - HASH_BITS);
      int32_t c = head3[h];
      for (int depth = 0; c >= 0 && depth < CHAIN_DEPTH && best < limit; depth++, c = chain[c]) {
        uint32_t dist = i - (uint32_t)c;
        if (dist > LZ_WINDOW)
          break;
        if (d[c + best] != d[i + best])
          continue;
        unsigned len = common_length(d + i, d + c, limit);
        if (len > best) {
          t->all.push_back({(uint16_t)len, dist});
          best = len;
        }
      }
      chain[i] = head3[h];
      head3[h] = (int32_t)i;
    }
  }
  t->first[n] = (uint32_t)t->all.size();
}

// Prices in bits of each probability's two outcomes, by its place in the
// model (the model's probabilities are an array of uint16_t in effect).
const size_t PROB_SLOTS = sizeof(lz_model) / 2;

struct price_table {
  std::vector<float> bit[2];
  price_table() { bit[0].assign(PROB_SLOTS, 1.0f), bit[1].assign(PROB_SLOTS, 1.0f); }
};

// Codes nothing: adds up the price of the bits asked for.
struct price_coder {
  const uint16_t* base;
  const price_table* prices;
  double total = 0;
  unsigned code(uint16_t* p, unsigned bit) {
    total += prices->bit[bit][p - base];
    return bit;
  }
  unsigned direct(unsigned bit) {
    total += 1;
    return bit;
  }
  const uint8_t* data;
  uint32_t pos;
  unsigned back(uint32_t d) { return data[pos - d]; }
};

// The real thing, counting how often each probability saw each bit.
struct range_coder_counting {
  range_encoder rc;
  const uint16_t* base;
  std::vector<uint32_t>* counts;  // 2 per slot, may be null
  const uint8_t* data;
  uint32_t pos;
  uint64_t decisions = 0;
  unsigned rate;
  unsigned code(uint16_t* p, unsigned bit) {
    rc.bit(*p, (int)bit);
    if (counts)
      (*counts)[2 * (p - base) + bit]++;
    lz_adapt(p, bit, rate);
    decisions++;
    return bit;
  }
  unsigned direct(unsigned bit) {
    rc.direct((int)bit);
    decisions++;
    return bit;
  }
  unsigned back(uint32_t d) { return data[pos - d]; }
};

struct params {
  uint8_t lc, lp, pb, rate;
};

// What the decoder will spend on a parse, in instructions of EXPLODE's
// build: per rate (the compiler lays the one loop out differently for each)
// a linear fit, weighted least squares, to the counts of
// bench/count_decode.sh over the package, the second corpus and a few small
// files, each coefficient rounded up; it comes out 0.1-4.5% over the count
// on every one of them. A change to the decoder or its flags needs a new
// fit.
struct cost_fit {
  uint32_t setup, decision, literal, copy, copied;
};
const cost_fit FITS[2] = {{34000, 25, 104, 117, 20}, {34000, 28, 70, 88, 20}};  // rate 5, rate 4

struct decode_work {
  uint64_t decisions = 0, literals = 0, copies = 0, copied = 0, bytes = 0, input = 0;
  unsigned rate = LZ_MAX_RATE;
  uint64_t instructions() const {
    const cost_fit& f = FITS[rate == LZ_MIN_RATE];
    return f.setup + f.decision * decisions + f.literal * literals + f.copy * copies + f.copied * copied;
  }
};

// Codes ops into *out (after the two parameter bytes), counting bits by
// probability into *counts if given.
decode_work encode_ops(const uint8_t* d, const std::vector<lz_op>& ops, params p, std::vector<uint8_t>* out,
                       std::vector<uint32_t>* counts) {
  decode_work w;
  w.rate = p.rate;
  size_t start = out->size();
  auto m = std::make_unique<lz_model>();
  lz_init(m.get(), (uint8_t)(p.lc | p.lp << 4), (uint8_t)(p.pb | p.rate << 4));
  out->push_back((uint8_t)(p.lc | p.lp << 4));
  out->push_back((uint8_t)(p.pb | p.rate << 4));
  range_coder_counting c;
  c.rc.out = out;
  c.base = (const uint16_t*)m.get();
  c.counts = counts;
  c.rate = m->rate;
  if (counts)
    counts->assign(2 * PROB_SLOTS, 0);
  c.data = d;
  uint32_t pos = 0;
  for (lz_op op : ops) {
    c.pos = pos;
    lz_code_op(c, m.get(), pos, pos ? d[pos - 1] : 0, &op);
    if (op.kind == LZ_LITERAL) {
      w.literals++;
    } else {
      w.copies++;
      w.copied += op.len;
    }
    pos += op.kind == LZ_LITERAL ? 1 : op.len;
  }
  c.rc.finish();
  w.decisions = c.decisions;
  w.bytes = pos;
  w.input = out->size() - start;
  return w;
}

// Prices from counts, with a little of an even chance mixed in so that a
// bit never seen is not free or impossible.
void prices_from_counts(const std::vector<uint32_t>& counts, price_table* t) {
  for (size_t i = 0; i < PROB_SLOTS; i++) {
    double n0 = counts[2 * i] + 0.4, n1 = counts[2 * i + 1] + 0.4;
    t->bit[0][i] = (float)-std::log2(n0 / (n0 + n1));
    t->bit[1][i] = (float)-std::log2(n1 / (n0 + n1));
  }
}

struct node {
  double cost;
  uint32_t from;
  lz_op op;
  uint8_t state;
  uint32_t rep[4];
};

// The cheapest way through the file under fixed prices. Each position keeps
// the state and repeat distances of its cheapest way in, which the steps
// from it are priced with.
std::vector<lz_op> parse(const uint8_t* d, uint32_t n, const match_table& mt, params p, const price_table& pt) {
  auto layout = std::make_unique<lz_model>();
  lz_init(layout.get(), (uint8_t)(p.lc | p.lp << 4), (uint8_t)(p.pb | p.rate << 4));
  lz_model* m = layout.get();
  const uint16_t* base = (const uint16_t*)m;
  auto price = [&](const uint16_t* slot, unsigned bit) { return (double)pt.bit[bit][slot - base]; };
  price_coder pc{base, &pt, 0, d, 0};

  // Lengths and distances priced once.
  const unsigned pos_states = 1u << p.pb;
  std::vector<double> len_price(pos_states * (LZ_MAX_MATCH + 1)), rep_len_price(pos_states * (LZ_MAX_MATCH + 1));
  for (unsigned ps = 0; ps < pos_states; ps++)
    for (unsigned len = LZ_MIN_MATCH; len <= LZ_MAX_MATCH; len++) {
      pc.total = 0;
      lz_code_length(pc, &m->len, ps, len);
      len_price[ps * (LZ_MAX_MATCH + 1) + len] = pc.total;
      pc.total = 0;
      lz_code_length(pc, &m->rep_len, ps, len);
      rep_len_price[ps * (LZ_MAX_MATCH + 1) + len] = pc.total;
    }
  uint32_t max_dist = std::min<uint32_t>(LZ_WINDOW, n);
  std::vector<float> dist_price((size_t)LZ_LEN_STATES * (max_dist + 1));
  for (unsigned ls = 0; ls < LZ_LEN_STATES; ls++)
    for (uint32_t dist = 1; dist <= max_dist; dist++) {
      pc.total = 0;
      lz_code_distance(pc, m, LZ_MIN_MATCH + ls, dist - 1);
      dist_price[ls * (max_dist + 1) + dist] = (float)pc.total;
    }

  std::vector<node> nd(n + 1);
  for (auto& x : nd)
    x.cost = INFINITE_COST;
  nd[0].cost = 0;
  nd[0].state = 0;
  for (int k = 0; k < 4; k++)
    nd[0].rep[k] = 1;
  auto relax = [&](uint32_t to, double cost, const node& from_node, uint32_t from, lz_op op, uint8_t state,
                   const uint32_t* rep) {
    node& t = nd[to];
    if (cost >= t.cost)
      return;
    t.cost = cost;
    t.from = from;
    t.op = op;
    t.state = state;
    std::memcpy(t.rep, rep, sizeof t.rep);
    (void)from_node;
  };

  for (uint32_t i = 0; i < n; i++) {
    const node& cur = nd[i];
    if (cur.cost >= INFINITE_COST)
      continue;
    uint8_t s = cur.state;
    unsigned ps = i & m->pb_mask;
    const uint32_t* r = cur.rep;
    unsigned limit = std::min<uint32_t>(LZ_MAX_MATCH, n - i);

    // A literal.
    m->state = s;
    pc.pos = i;
    pc.total = 0;
    unsigned match_byte = s >= LZ_LIT_STATES ? d[i - r[0]] : 0;
    lz_code_literal(pc, m, i, i ? d[i - 1] : 0, match_byte, d[i]);
    lz_op op{};
    op.kind = LZ_LITERAL;
    op.byte = d[i];
    relax(i + 1, cur.cost + price(&m->is_match[s][ps], 0) + pc.total, cur, i, op, lz_after_literal(s), r);

    double match_flag = cur.cost + price(&m->is_match[s][ps], 1);
    double rep_flag = match_flag + price(&m->is_rep[s], 1);
    // The byte at the last distance, alone.
    if (r[0] <= i && d[i] == d[i - r[0]]) {
      op = lz_op{};
      op.kind = LZ_SHORT_REP;
      op.len = 1;
      relax(i + 1, rep_flag + price(&m->is_rep0[s], 0) + price(&m->is_rep0_long[s][ps], 0), cur, i, op,
            lz_after_short_rep(s), r);
    }
    // The four repeat distances.
    for (unsigned k = 0; k < 4; k++) {
      uint32_t dist = r[k];
      if (dist > i || limit < LZ_MIN_MATCH)
        continue;
      bool seen = false;
      for (unsigned j = 0; j < k; j++)
        seen |= r[j] == dist;
      if (seen)
        continue;
      unsigned len = common_length(d + i, d + i - dist, limit);
      if (len < LZ_MIN_MATCH)
        continue;
      double c = rep_flag;
      if (k == 0) {
        c += price(&m->is_rep0[s], 0) + price(&m->is_rep0_long[s][ps], 1);
      } else {
        c += price(&m->is_rep0[s], 1);
        if (k == 1)
          c += price(&m->is_rep1[s], 0);
        else
          c += price(&m->is_rep1[s], 1) + price(&m->is_rep2[s], k == 3);
      }
      uint32_t nr[4] = {dist, 0, 0, 0};
      for (unsigned j = 0, o = 1; j < 4; j++)
        if (j != k)
          nr[o++] = r[j];
      op = lz_op{};
      op.kind = LZ_REP;
      op.rep_index = (uint8_t)k;
      for (unsigned l = LZ_MIN_MATCH; l <= len; l++) {
        op.len = (uint16_t)l;
        relax(i + l, c + rep_len_price[ps * (LZ_MAX_MATCH + 1) + l], cur, i, op, lz_after_rep(s), nr);
      }
    }
    // New matches.
    double new_flag = match_flag + price(&m->is_rep[s], 0);
    unsigned from_len = LZ_MIN_MATCH;
    for (uint32_t j = mt.first[i]; j < mt.first[i + 1]; j++) {
      const match& mm = mt.all[j];
      uint32_t nr[4] = {mm.dist, r[0], r[1], r[2]};
      op = lz_op{};
      op.kind = LZ_MATCH;
      op.dist = mm.dist;
      for (unsigned l = from_len; l <= mm.len; l++) {
        op.len = (uint16_t)l;
        unsigned ls = l - LZ_MIN_MATCH < LZ_LEN_STATES ? l - LZ_MIN_MATCH : LZ_LEN_STATES - 1;
        relax(i + l, new_flag + len_price[ps * (LZ_MAX_MATCH + 1) + l] + dist_price[ls * (max_dist + 1) + mm.dist], cur,
              i, op, lz_after_match(s), nr);
      }
      if (mm.len + 1u > from_len)
        from_len = mm.len + 1u;
    }
  }

  std::vector<lz_op> ops;
  for (uint32_t i = n; i > 0; i = nd[i].from)
    ops.push_back(nd[i].op);
  std::reverse(ops.begin(), ops.end());
  return ops;
}

// lc + lp at most LZ_MAX_LCLP; each with every rate.
const params PARAMS_TRIED[] = {
    {3, 0, 0, 5}, {0, 0, 0, 5}, {1, 0, 0, 5}, {2, 0, 0, 5}, {3, 0, 2, 5}, {0, 1, 1, 5}, {0, 2, 2, 5}, {1, 1, 1, 5},
    {2, 1, 1, 5}, {0, 1, 0, 5}, {2, 0, 1, 5}, {1, 2, 2, 5}, {0, 0, 2, 5}, {1, 0, 1, 5}, {0, 3, 3, 5}, {0, 0, 1, 5},
};

}  // namespace

void cmp_encode_lz_ops(const uint8_t* data, const std::vector<lz_op>& ops, uint8_t lclp, uint8_t pb_rate,
                       std::vector<uint8_t>* out) {
  encode_ops(data, ops,
             params{(uint8_t)(lclp & 15), (uint8_t)(lclp >> 4), (uint8_t)(pb_rate & 15), (uint8_t)(pb_rate >> 4)}, out,
             nullptr);
}

bool cmp_encode_lz(const uint8_t* data, size_t size, std::vector<uint8_t>* out, uint64_t* cost) {
  uint32_t n = (uint32_t)size;
  match_table mt;
  find_matches(data, n, &mt);
  price_table pt;  // every bit one bit to begin with
  std::vector<uint32_t> counts;
  params p = PARAMS_TRIED[0];
  // The smallest coding, and the one of least modelled time.
  std::vector<uint8_t> best, fit;
  std::vector<lz_op> best_ops;
  decode_work best_work, fit_work;
  auto consider = [&](const std::vector<lz_op>& ops, params q) {
    std::vector<uint8_t> coded;
    decode_work w = encode_ops(data, ops, q, &coded, &counts);
    if (fit.empty() || cmp_time_units(coded.size(), w.instructions()) <
                           cmp_time_units(fit.size(), fit_work.instructions())) {
      fit = coded;
      fit_work = w;
    }
    bool better = best.empty() || coded.size() < best.size();
    if (better) {
      best_work = w;
      best.swap(coded);
      best_ops = ops;
      p = q;
    }
    return better;
  };
  for (int pass = 0; pass < PARSE_PASSES; pass++) {
    std::vector<lz_op> ops = parse(data, n, mt, p, pt);
    consider(ops, p);
    prices_from_counts(counts, &pt);
  }
  // The parameters, on the best parse so far; then that parse refined
  // under the winner's prices.
  std::vector<lz_op> ops = best_ops;
  params start = p;
  for (params q : PARAMS_TRIED)
    for (q.rate = LZ_MIN_RATE; q.rate <= LZ_MAX_RATE; q.rate++)
      consider(ops, q);
  if (p.lc != start.lc || p.lp != start.lp || p.pb != start.pb || p.rate != start.rate) {
    for (int pass = 0; pass < 2; pass++) {
      std::vector<uint8_t> coded;
      encode_ops(data, best_ops, p, &coded, &counts);
      prices_from_counts(counts, &pt);
      consider(parse(data, n, mt, p, pt), p);
    }
  }
  out->insert(out->end(), fit.begin(), fit.end());
  *cost = fit_work.instructions();
  return true;
}
