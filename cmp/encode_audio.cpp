// Audio method encoder (host only). It prices everything in one unit, the
// modelled install time on both reference PCs in instructions: a byte read
// from the floppy costs CMP_BYTE_WORTH (147.8, cmp/encode.h), and the
// decoder's work is its instruction count as fitted to callgrind.
// Per 8192-frame stretch it chooses the block sizes (halving down to 64
// frames), per block the stereo pairing, per coded channel the predictor
// (fixed order 0-4 or linear of order 1-12 from the block's windowed
// autocorrelation, then fitted again by weighted least squares) and the
// partition size, per partition the Rice parameter or raw width, each the
// cheapest in that unit. The predictors tried are a bounded set per sample
// (struct search), a few while blocks are planned, more when written.
#include "cmp/encode_audio.h"

#include <algorithm>
#include <cmath>

#include "cmp/cmp_format.h"
#include "cmp/encode.h"
#include "cmp/encode_methods.h"
#include "cmp/model_audio.h"

namespace {

// The decoder's instructions per unit of work (audio_work): least-squares
// fit to the counts of bench/count_decode.sh (docs/cmp-format.md gives the
// fit and its error).
constexpr double WORK[AUDIO_WORK_KINDS] = {
    965.4, 84.0,              // file, verbatim byte
    150,   150,   80.4,       // block, channel, coefficient
    183.7, 183.7,             // chunk, partition
    16.8,  65.6,  0,          // Rice and raw residual over a zero one
    6.9,                      // coded byte
    8.2,   6.8,   8.1,  3.0,  // order 1, order 2, general per sample and per tap
    10.8,  12.7,  36.3, 46.8  // frames: mono 8, mono 16, stereo 8, stereo 16
};
constexpr double WORK_BLOCK = WORK[AUDIO_WORK_BLOCK], WORK_BLOCK_CHANNEL = WORK[AUDIO_WORK_CHANNEL];
constexpr double WORK_COEF = WORK[AUDIO_WORK_COEF], WORK_CHUNK = WORK[AUDIO_WORK_CHUNK];
constexpr double WORK_PARTITION = WORK[AUDIO_WORK_PARTITION], WORK_RICE = WORK[AUDIO_WORK_RICE];
constexpr double WORK_RAW = WORK[AUDIO_WORK_RAW], WORK_ZERO = WORK[AUDIO_WORK_ZERO];
constexpr double WORK_CODED_BYTE = WORK[AUDIO_WORK_CODED_BYTE];

constexpr double BYTE_PRICE = CMP_BYTE_WORTH;

// A bit of the stream: its share of a byte's read time (times the weight
// the caller gives bytes) and of the decoder's work to take a byte in.
inline double bit_price(const audio_force& force) { return (BYTE_PRICE * force.byte_weight + WORK_CODED_BYTE) / 8; }

struct bit_writer {
  std::vector<uint8_t>* out;
  uint64_t acc = 0;
  int n = 0;
  uint64_t written = 0;
  uint32_t bits(int width, uint32_t v) {
    written += static_cast<unsigned>(width);
    for (int i = width - 1; i >= 0; i--) {
      acc = acc << 1 | ((v >> i) & 1);
      if (++n == 8) {
        out->push_back(static_cast<uint8_t>(acc));
        acc = 0;
        n = 0;
      }
    }
    return v;
  }
  void zeros(uint64_t count) {
    for (; count >= 16; count -= 16)
      bits(16, 0);
    bits(static_cast<int>(count), 0);
  }
  void flush() {
    if (n > 0)
      bits(8 - n, 0);
  }
};

inline uint32_t zigzag(int32_t r) { return (static_cast<uint32_t>(r) << 1) ^ static_cast<uint32_t>(r >> 31); }

// The predictor's residuals over s[from, from + n), with past as its
// values before from: the decoder's arithmetic exactly (32 bits that
// wrap), a tap at a time over the block so that each is one simple loop.
__attribute__((target_clones("avx2", "default"))) void residuals(const int32_t* s, size_t from, size_t n,
                                                                 const audio_predictor& p, const int32_t* past,
                                                                 int32_t* r) {
  int32_t coef[AUDIO_MAX_LPC] = {};
  if (!p.lpc && p.order == 1)
    coef[0] = 1;
  else if (!p.lpc && p.order == 2)
    coef[0] = 2, coef[1] = -1;
  else
    for (int j = 0; j < p.order; j++)
      coef[j] = p.coef[j];
  static std::vector<uint32_t> x, acc;
  x.resize(AUDIO_HISTORY + n);
  acc.resize(n);
  std::copy(past, past + AUDIO_HISTORY, x.begin());
  std::copy(s + from, s + from + n, x.begin() + AUDIO_HISTORY);
  const uint32_t round = static_cast<uint32_t>((1ul << p.shift) >> 1);
  uint32_t* a = acc.data();
  std::fill(a, a + n, round);
  for (int j = 0; j < p.order; j++) {
    const uint32_t c = static_cast<uint32_t>(coef[j]);
    const uint32_t* h = x.data() + AUDIO_HISTORY - 1 - j;
    for (size_t i = 0; i < n; i++)
      a[i] += c * h[i];
  }
  const uint32_t* v = x.data() + AUDIO_HISTORY;
  for (size_t i = 0; i < n; i++)
    r[i] = static_cast<int32_t>(v[i] - static_cast<uint32_t>(static_cast<int32_t>(a[i]) >> p.shift));
}

// The predictor's kind of work, and its instructions per sample.
void predictor_terms(const audio_predictor& p, double n, double* work) {
  if (!p.lpc && p.order == 1)
    work[AUDIO_WORK_FIXED1] += n;
  else if (!p.lpc && p.order == 2)
    work[AUDIO_WORK_FIXED2] += n;
  else if (p.order > 0)
    work[AUDIO_WORK_TAPS] += n, work[AUDIO_WORK_TAP] += n * p.order;
}

double predictor_work(const audio_predictor& p) {
  double w[AUDIO_WORK_KINDS] = {};
  predictor_terms(p, 1, w);
  double t = 0;
  for (int i = 0; i < AUDIO_WORK_KINDS; i++)
    t += w[i] * WORK[i];
  return t;
}

double header_bits(const audio_predictor& p) {
  double b = AUDIO_PART_LOG_BITS + 1;
  if (!p.lpc)
    return b + AUDIO_FIXED_ORDER_BITS;
  return b + AUDIO_LPC_ORDER_BITS + AUDIO_COEF_BITS_BITS + AUDIO_SHIFT_BITS + p.order * p.coef_bits;
}

// A partition's parameter: 0..AUDIO_MAX_RICE, or RAW + width.
constexpr int RAW = 100;

struct part_plan {
  int part_log = AUDIO_MIN_PART_LOG;
  std::vector<int> params;
  double time = HUGE_VAL;
};

// The cheapest partition size and parameters for n residuals of a block of
// 2^block_log frames. exact: the Rice sums of each parameter; otherwise
// estimated from the sum of the values (sum >> k for parameter k), as a
// quick guide. The sums of the 16-frame partitions are taken once, and
// each larger size's from the pairs of the size below.
part_plan plan_partitions(const int32_t* r, size_t n, int block_log, bool exact, const audio_force& force) {
  constexpr size_t UNIT = 1u << AUDIO_MIN_PART_LOG;
  const int sums = exact ? AUDIO_MAX_RICE + 1 : 1;
  // Per partition: its sums (sums of them), its widest raw field, its residuals.
  static std::vector<uint64_t> sum_of;
  static std::vector<int> width_of;
  static std::vector<uint32_t> count_of;
  size_t count = (n + UNIT - 1) / UNIT;
  sum_of.resize(count * sums);
  width_of.resize(count);
  count_of.resize(count);
  for (size_t p = 0; p < count; p++) {
    const size_t m = std::min(UNIT, n - p * UNIT);
    uint32_t u[UNIT] = {};
    uint32_t wide = 0, any = 0;
    for (size_t i = 0; i < m; i++) {
      const int32_t v = r[p * UNIT + i];
      u[i] = zigzag(v);
      wide |= v < 0 ? ~static_cast<uint32_t>(v) : static_cast<uint32_t>(v);
      any |= static_cast<uint32_t>(v);
    }
    // The widest two's-complement field is that of the value with the
    // highest bit in its magnitude; -1 alone takes one bit.
    width_of[p] = wide ? 33 - __builtin_clz(wide) : any ? 1 : 0;
    count_of[p] = static_cast<uint32_t>(m);
    for (int k = 0; k < sums; k++) {
      uint64_t t = 0;
      for (size_t i = 0; i < UNIT; i++)
        t += u[i] >> k;
      sum_of[p * sums + k] = t;
    }
  }
  part_plan best;
  const double bit = bit_price(force);
  const int most = std::min(block_log, AUDIO_MAX_PART_LOG);
  for (int pl = AUDIO_MIN_PART_LOG; pl <= most; pl++) {
    if (pl > AUDIO_MIN_PART_LOG) {
      const size_t halves = count;
      count = (count + 1) / 2;
      for (size_t j = 0; j < count; j++) {
        for (int k = 0; k < sums; k++)
          sum_of[j * sums + k] = sum_of[2 * j * sums + k] + (2 * j + 1 < halves ? sum_of[(2 * j + 1) * sums + k] : 0);
        if (2 * j + 1 < halves) {
          width_of[j] = std::max(width_of[2 * j], width_of[2 * j + 1]);
          count_of[j] = count_of[2 * j] + count_of[2 * j + 1];
        } else {
          width_of[j] = width_of[2 * j];
          count_of[j] = count_of[2 * j];
        }
      }
    }
    if (force.part_log >= 0 && pl != std::min(force.part_log, most))
      continue;
    part_plan plan;
    plan.part_log = pl;
    plan.time = 0;
    plan.params.reserve(count);
    for (size_t j = 0; j < count; j++) {
      const uint64_t* sum = &sum_of[j * sums];
      const int width = width_of[j];
      const size_t m = count_of[j];
      // A partition's bits with parameter k, m (k + 1) + the sum of u >> k,
      // fall and then rise with k (each u >> k halves, less one at most), so
      // the least is found walking from the parameter of the mean.
      auto rice_time = [&](int k) {
        return static_cast<double>(audio_rice_bits(exact ? sum[k] : sum[0] >> k, m, k)) * bit +
               static_cast<double>(m) * WORK_RICE;
      };
      double best_t = HUGE_VAL;
      int best_param = 0;
      if (force.raw < 0 && force.rice >= 0) {
        best_t = rice_time(force.rice), best_param = force.rice;
      } else if (force.raw < 0) {
        int k = 0;
        while (k < AUDIO_MAX_RICE && (sum[0] >> (k + 1)) > m)
          k++;
        best_t = rice_time(k);
        while (k > 0 && rice_time(k - 1) <= best_t)
          best_t = rice_time(--k);
        while (k < AUDIO_MAX_RICE && rice_time(k + 1) < best_t)
          best_t = rice_time(++k);
        best_param = k;
      }
      int raw_width = force.raw > width ? force.raw : width;
      if (raw_width <= AUDIO_MAX_RAW && (force.rice < 0 || force.raw >= 0)) {
        double t = static_cast<double>(audio_raw_bits(m, raw_width)) * bit +
                   static_cast<double>(m) * (raw_width ? WORK_RAW : WORK_ZERO);
        if (t < best_t || force.raw >= 0)
          best_t = t, best_param = RAW + raw_width;
      }
      plan.params.push_back(best_param);
      plan.time += best_t + WORK_PARTITION;
    }
    if (plan.time < best.time)
      best = std::move(plan);
  }
  return best;
}

// Windows of the autocorrelation (Tukey, Welch, none).
constexpr int WINDOWS = 3;

// The gain of a window at each of n samples, made once per block size.
const std::vector<double>& window_gains(size_t n, int window) {
  static std::vector<double> gains[WINDOWS][AUDIO_MAX_BLOCK_LOG + 2];
  static size_t made_for[WINDOWS][AUDIO_MAX_BLOCK_LOG + 2];
  // Blocks are powers of two but the file's last; that one has the last slot.
  const int slot = (n & (n - 1)) == 0 && n <= (static_cast<size_t>(1) << AUDIO_MAX_BLOCK_LOG) ? __builtin_ctzll(n)
                                                                                              : AUDIO_MAX_BLOCK_LOG + 1;
  std::vector<double>& g = gains[window][slot];
  if (made_for[window][slot] == n && g.size() == n)
    return g;
  g.resize(n);
  for (size_t i = 0; i < n; i++) {
    double t = n > 1 ? static_cast<double>(i) / static_cast<double>(n - 1) : 0.5;
    double v = 1.0;
    if (window == 0) {  // Tukey, half the block tapered
      const double a = 0.5;
      if (t < a / 2)
        v = 0.5 * (1 - std::cos(2 * M_PI * t / a));
      else if (t > 1 - a / 2)
        v = 0.5 * (1 - std::cos(2 * M_PI * (1 - t) / a));
    } else if (window == 1) {  // Welch
      double d = 2 * t - 1;
      v = 1 - d * d;
    }
    g[i] = v;
  }
  made_for[window][slot] = n;
  return g;
}

void autocorrelate(const int32_t* x, size_t n, int window, int max_lag, double* r) {
  static std::vector<double> w;
  w.resize(n);
  const std::vector<double>& g = window_gains(n, window);
  for (size_t i = 0; i < n; i++)
    w[i] = x[i] * g[i];
  for (int lag = 0; lag <= max_lag; lag++) {
    double s = 0;
    for (size_t i = static_cast<size_t>(lag); i < n; i++)
      s += w[i] * w[i - lag];
    r[lag] = s;
  }
}

// Levinson-Durbin: lpc[o - 1][0..o-1] for every order o up to max_order
// and error[o - 1], the energy left; returns the highest order it reached.
int levinson(const double* r, int max_order, double lpc[][AUDIO_MAX_LPC], double* error) {
  double a[AUDIO_MAX_LPC + 1] = {}, tmp[AUDIO_MAX_LPC + 1];
  double err = r[0] * (1 + 1e-9);
  if (err <= 0)
    return 0;
  for (int i = 0; i < max_order; i++) {
    double acc = r[i + 1];
    for (int j = 0; j < i; j++)
      acc -= a[j] * r[i - j];
    double k = acc / err;
    for (int j = 0; j < i; j++)
      tmp[j] = a[j] - k * a[i - 1 - j];
    for (int j = 0; j < i; j++)
      a[j] = tmp[j];
    a[i] = k;
    err *= 1 - k * k;
    error[i] = err;
    for (int j = 0; j <= i; j++)
      lpc[i][j] = a[j];
    if (err <= 0)
      return i + 1;
  }
  return max_order;
}

bool quantize(const double* lp, int order, int bits, audio_predictor* p) {
  double cmax = 0;
  for (int i = 0; i < order; i++)
    cmax = std::fmax(cmax, std::fabs(lp[i]));
  if (!(cmax > 0))
    return false;
  int e;
  std::frexp(cmax, &e);  // cmax < 2^e
  int shift = bits - 1 - e;
  if (shift < 0)
    return false;
  if (shift > (1 << AUDIO_SHIFT_BITS) - 1)
    shift = (1 << AUDIO_SHIFT_BITS) - 1;
  int32_t qmax = (1 << (bits - 1)) - 1;
  double carry = 0;
  for (int i = 0; i < order; i++) {
    double v = lp[i] * std::ldexp(1.0, shift) + carry;
    long q = std::lround(v);
    q = std::min<long>(qmax, std::max<long>(-qmax - 1, q));
    carry = v - static_cast<double>(q);
    p->coef[i] = static_cast<int32_t>(q);
  }
  p->lpc = 1;
  p->order = static_cast<uint8_t>(order);
  p->coef_bits = static_cast<uint8_t>(bits);
  p->shift = static_cast<uint8_t>(shift);
  return true;
}

struct channel_plan {
  audio_predictor pred{};
  part_plan parts;
  double time = HUGE_VAL;
};

// Time of one coded channel over a block with predictor p.
void try_predictor(const int32_t* s, size_t from, size_t n, int block_log, const int32_t* past,
                   const audio_predictor& p, bool exact, const audio_force& force, std::vector<int32_t>& r,
                   channel_plan* best) {
  residuals(s, from, n, p, past, r.data());
  part_plan parts = plan_partitions(r.data(), n, block_log, exact, force);
  double t = parts.time + header_bits(p) * bit_price(force) + WORK_BLOCK_CHANNEL + (p.lpc ? WORK_COEF * p.order : 0) +
             predictor_work(p) * static_cast<double>(n);
  if (t < best->time) {
    best->pred = p;
    best->pred.part_log = static_cast<uint8_t>(parts.part_log);
    best->parts = parts;
    best->time = t;
  }
}

int default_coef_bits(size_t n) {
  return n <= 192 ? 7 : n <= 384 ? 8 : n <= 576 ? 9 : n <= 1152 ? 10 : n <= 2304 ? 11 : n <= 4608 ? 12 : 13;
}

// Solves the o x o system a x = b in place (Gaussian elimination with
// partial pivoting); false when it is singular.
bool solve_system(double a[][AUDIO_MAX_LPC], double* b, int o) {
  for (int c = 0; c < o; c++) {
    int piv = c;
    for (int r = c + 1; r < o; r++)
      if (std::fabs(a[r][c]) > std::fabs(a[piv][c]))
        piv = r;
    if (!(std::fabs(a[piv][c]) > 1e-12))
      return false;
    for (int k = 0; k < o; k++)
      std::swap(a[c][k], a[piv][k]);
    std::swap(b[c], b[piv]);
    for (int r = 0; r < o; r++) {
      if (r == c)
        continue;
      double f = a[r][c] / a[c][c];
      for (int k = c; k < o; k++)
        a[r][k] -= f * a[c][k];
      b[r] -= f * b[c];
    }
  }
  for (int c = 0; c < o; c++)
    b[c] /= a[c][c];
  return true;
}

// How far the search for a channel's predictor goes: while blocks are
// planned (every sample is planned at each of the eight block sizes) a
// few candidates, when the stream is written (once a sample) many more.
struct search {
  int windows;     // of the autocorrelation, of WINDOWS
  int width_step;  // the best order's widths tried, from the block's default (0: none)
  int rounds;      // of the reweighted fit
  int reach;       // the fit's orders: the best one's, this many either side
  int guess;       // orders tried: the one the energy left foretells, this many either side (-1: all)
};
constexpr search PLANNING = {1, 0, 1, 1, 1};
constexpr search WRITING = {2, 2, 2, AUDIO_MAX_LPC, 2};

// Linear predictors fitted again to what a Rice code spends: within a
// partition a residual's code grows with its magnitude, not its square, so
// the fewest bits lie nearer the least sum of magnitudes than the least
// squares that the autocorrelation solves. Least squares with each sample
// weighted by 1 / |residual| of the best predictor so far approaches that
// sum round by round. Below 2^k, k its partition's Rice parameter, a
// residual's code is about as long whatever its size, so such a residual
// weighs as one of 2^k; in a raw partition the size costs nothing, and a
// residual there weighs next to nothing. Every order is solved from one weighted covariance
// of the longest, at the widths from the block's default up (every other
// one while blocks are planned: as small, in two thirds of the time).
__attribute__((target_clones("avx2", "default"))) void refine(const int32_t* s, size_t from, size_t n, int block_log,
                                                              const int32_t* past, const audio_force& force, bool exact,
                                                              const search& how, std::vector<int32_t>& r,
                                                              channel_plan* lpc) {
  const int best_order = lpc->pred.order;
  // The past values and the block's, as one run.
  static std::vector<double> xs;
  xs.resize(AUDIO_HISTORY + n);
  for (int j = 0; j < AUDIO_HISTORY; j++)
    xs[j] = static_cast<double>(past[j]);
  for (size_t i = 0; i < n; i++)
    xs[AUDIO_HISTORY + i] = static_cast<double>(s[from + i]);
  for (int round = 0; round < how.rounds; round++) {
    residuals(s, from, n, lpc->pred, past, r.data());
    double cov[AUDIO_MAX_LPC][AUDIO_MAX_LPC] = {}, cross[AUDIO_MAX_LPC] = {};
    for (size_t i = 0; i < n; i++) {
      const int param = lpc->parts.params[i >> lpc->parts.part_log];
      const double floor = param >= RAW ? 1e9 : std::ldexp(1.0, param);
      const double w = 1.0 / std::fmax(std::fabs(static_cast<double>(r[i])), floor);
      double h[AUDIO_MAX_LPC];
      for (int j = 0; j < AUDIO_MAX_LPC; j++)
        h[j] = xs[AUDIO_HISTORY + i - 1 - j];
      const double x = xs[AUDIO_HISTORY + i];
      for (int j = 0; j < AUDIO_MAX_LPC; j++) {
        const double wh = w * h[j];
        for (int k = j; k < AUDIO_MAX_LPC; k++)
          cov[j][k] += wh * h[k];
        cross[j] += wh * x;
      }
    }
    const double before = lpc->time;
    for (int o = std::max(1, best_order - how.reach); o <= std::min(AUDIO_MAX_LPC, best_order + how.reach); o++) {
      if (force.order >= 0 && o != force.order)
        continue;
      double a[AUDIO_MAX_LPC][AUDIO_MAX_LPC], coef[AUDIO_MAX_LPC];
      for (int j = 0; j < o; j++) {
        for (int k = 0; k < o; k++)
          a[j][k] = j <= k ? cov[j][k] : cov[k][j];
        coef[j] = cross[j];
      }
      if (!solve_system(a, coef, o))
        continue;
      for (int bits = default_coef_bits(n); bits <= AUDIO_MAX_COEF_BITS; bits += 2) {
        audio_predictor p{};
        if (quantize(coef, o, bits, &p))
          try_predictor(s, from, n, block_log, past, p, exact, force, r, lpc);
      }
    }
    if (!(lpc->time < before))
      return;  // no better one: the weights would stay as they are
  }
}

// The cheapest predictor for one coded channel over a block, the Rice
// codes priced from the sums of the residuals; inherited (may be null): a
// predictor to try as well, the one chosen for the block this one halves.
channel_plan search_channel(const int32_t* s, size_t from, size_t n, int block_log, const int32_t* past,
                            const audio_force& force, const search& how, const audio_predictor* inherited) {
  const bool exact = false;  // the exact Rice sums are plan_channel's, for the one chosen
  channel_plan best;
  static std::vector<int32_t> r;
  r.resize(n);
  if (force.lpc != 1)
    for (int o = 0; o <= AUDIO_MAX_FIXED; o++) {
      if (force.order >= 0 && force.lpc == 0 && o != force.order)
        continue;
      // Where linear ones are planned too, fixed orders 3 and 4 are seldom
      // the best: left to the written search.
      if (!exact && force.lpc < 0 && n >= 32 && block_log >= 8 && o > 2)
        continue;
      audio_predictor p{};
      p.order = static_cast<uint8_t>(o);
      if (o >= 3)
        for (int j = 0; j < o; j++)
          p.coef[j] = AUDIO_FIXED_COEF[o - 3][j];
      try_predictor(s, from, n, block_log, past, p, exact, force, r, &best);
    }
  if (force.lpc == 0 || (force.lpc < 0 && (n < 32 || block_log < 8)))
    return best;
  // Linear predictors: every order from the windows at a width for the
  // block's size, then the best one at other widths.
  channel_plan lpc;
  if (inherited && inherited->lpc && force.lpc < 0 && force.order < 0 && force.coef_bits < 0)
    try_predictor(s, from, n, block_log, past, *inherited, exact, force, r, &lpc);
  double best_lp[AUDIO_MAX_LPC] = {};
  int best_lp_order = 0;
  for (int window = 0; window < how.windows; window++) {
    double ac[AUDIO_MAX_LPC + 1];
    autocorrelate(s + from, n, window, AUDIO_MAX_LPC, ac);
    double lp[AUDIO_MAX_LPC][AUDIO_MAX_LPC], error[AUDIO_MAX_LPC];
    int reached = levinson(ac, AUDIO_MAX_LPC, lp, error);
    // The order whose energy left (a Rice code spends about half a bit
    // more a sample for each doubling of it), coefficients and taps cost
    // least, when only a few are tried.
    int guessed = 1;
    double guessed_time = HUGE_VAL;
    for (int o = 1; how.guess >= 0 && o <= reached; o++) {
      double t = (0.5 * static_cast<double>(n) * std::log2(std::fmax(error[o - 1], 1e-9)) + o * default_coef_bits(n)) *
                     bit_price(force) +
                 static_cast<double>(n) * o * WORK[AUDIO_WORK_TAP];
      if (t < guessed_time)
        guessed_time = t, guessed = o;
    }
    for (int o = 1; o <= reached; o++) {
      if (force.order >= 0 && o != force.order)
        continue;
      if (how.guess >= 0 && force.order < 0 && std::abs(o - guessed) > how.guess)
        continue;
      audio_predictor p{};
      int bits = force.coef_bits >= 0 ? force.coef_bits : default_coef_bits(n);
      const double before = lpc.time;
      if (quantize(lp[o - 1], o, bits, &p))
        try_predictor(s, from, n, block_log, past, p, exact, force, r, &lpc);
      if (lpc.time < before)
        std::copy(lp[o - 1], lp[o - 1] + o, best_lp), best_lp_order = o;
    }
  }
  // The best order of the autocorrelation's fits at the other widths.
  if (best_lp_order && force.coef_bits < 0 && how.width_step)
    for (int b = default_coef_bits(n) % how.width_step + AUDIO_MIN_COEF_BITS + 3; b <= AUDIO_MAX_COEF_BITS;
         b += how.width_step) {
      audio_predictor p{};
      if (b != default_coef_bits(n) && quantize(best_lp, best_lp_order, b, &p))
        try_predictor(s, from, n, block_log, past, p, exact, force, r, &lpc);
    }
  if (lpc.pred.lpc && force.coef_bits < 0)
    refine(s, from, n, block_log, past, force, exact, how, r, &lpc);
  if (lpc.time < best.time)
    best = lpc;
  if (!(best.time < HUGE_VAL)) {  // no forced predictor fits this block: a free choice
    audio_force free = force;
    free.lpc = free.order = free.coef_bits = -1;
    return search_channel(s, from, n, block_log, past, free, how, nullptr);
  }
  return best;
}

// The predictor for one coded channel over a block: while blocks are
// planned, searched a little with the Rice codes priced from the sums of
// the residuals; when the stream is written, searched further alike, and
// the one chosen given its partitions by the exact Rice sums.
channel_plan plan_channel(const int32_t* s, size_t from, size_t n, int block_log, const int32_t* past,
                          const audio_force& force, bool exact, const audio_predictor* inherited = nullptr) {
  channel_plan best = search_channel(s, from, n, block_log, past, force, exact ? WRITING : PLANNING, inherited);
  if (!exact)
    return best;
  static std::vector<int32_t> r;
  r.resize(n);
  channel_plan chosen;
  try_predictor(s, from, n, block_log, past, best.pred, true, force, r, &chosen);
  return chosen;
}

// The coded channels of a stereo pairing, as indices into the signals L, R,
// M, S (mono: the one signal).
constexpr int PAIRS[AUDIO_STEREO_MODES][2] = {{0, 1}, {0, 3}, {1, 3}, {2, 3}};

struct plan_node {
  double time;
  bool split;
  int mode;
};

struct encoder {
  const audio_layout& lay;
  const audio_force& force;
  std::vector<int32_t> sig[4];
  int signals;
  std::vector<int> chosen_log;  // per block: its size, in order
  std::vector<int> chosen_mode;

  // Best time of the block [from, from + 2^log) (cut at the end), its mode,
  // and whether halving it is cheaper; appends the blocks taken.
  // parent: the predictors chosen per signal for the block this one
  // halves, tried here too (null at the top).
  double plan(size_t from, int log, std::vector<std::pair<int, int>>* blocks, const audio_predictor* parent = nullptr,
              int parent_mode = -1) {
    size_t n = std::min(static_cast<size_t>(1) << log, static_cast<size_t>(lay.frames) - from);
    int past_zero[AUDIO_HISTORY] = {};
    double per_signal[4] = {HUGE_VAL, HUGE_VAL, HUGE_VAL, HUGE_VAL};
    audio_predictor chosen[4] = {};
    for (int sgl = 0; sgl < signals; sgl++) {
      if (parent_mode >= 0 && sgl != PAIRS[parent_mode][0] && sgl != PAIRS[parent_mode][1])
        continue;
      int32_t past[AUDIO_HISTORY];
      for (int j = 0; j < AUDIO_HISTORY; j++) {
        long at = static_cast<long>(from) - AUDIO_HISTORY + j;
        past[j] = at >= 0 ? sig[sgl][at] : past_zero[j];
      }
      channel_plan c = plan_channel(sig[sgl].data(), from, n, log, past, force, false, parent ? &parent[sgl] : nullptr);
      per_signal[sgl] = c.time;
      chosen[sgl] = c.pred;
    }
    double best = HUGE_VAL;
    int mode = 0;
    for (int m = 0; m < (lay.channels == 2 ? AUDIO_STEREO_MODES : 1); m++) {
      if (force.mode >= 0 && m != force.mode)
        continue;
      double t = per_signal[PAIRS[m][0]] + (lay.channels == 2 ? per_signal[PAIRS[m][1]] : 0);
      if (t < best)
        best = t, mode = m;
    }
    size_t chunks = (n + AUDIO_CHUNK - 1) / AUDIO_CHUNK;
    best += WORK_BLOCK + (AUDIO_BLOCK_LOG_BITS + (lay.channels == 2 ? AUDIO_MODE_BITS : 0)) * bit_price(force) +
            static_cast<double>(chunks) * WORK_CHUNK +
            static_cast<double>(n) * WORK[AUDIO_WORK_MONO8 + (lay.channels - 1) * 2 + lay.bits / 16];
    bool can_split = force.block_log < 0 && log > AUDIO_MIN_BLOCK_LOG && n > (static_cast<size_t>(1) << (log - 1));
    if (can_split) {
      std::vector<std::pair<int, int>> halves;
      const int pm = lay.channels == 2 ? mode : -1;
      double t = plan(from, log - 1, &halves, chosen, pm) +
                 plan(from + (static_cast<size_t>(1) << (log - 1)), log - 1, &halves, chosen, pm);
      if (t < best) {
        blocks->insert(blocks->end(), halves.begin(), halves.end());
        return t;
      }
    }
    blocks->push_back({log, mode});
    return best;
  }
};

void write_rice(bit_writer& w, uint32_t u, int k) {
  w.zeros(u >> k);
  w.bits(1, 1);
  if (k)
    w.bits(k, u & ((1u << k) - 1));
}

// One partition: its parameter (RAW + width for raw residuals) and its m
// residuals.
void put_partition(bit_writer& w, const int32_t* r, size_t m, int param) {
  if (param >= RAW) {
    const int width = param - RAW;
    w.bits(AUDIO_PARAM_BITS, AUDIO_ESCAPE);
    w.bits(AUDIO_RAW_BITS, static_cast<uint32_t>(width));
    for (size_t i = 0; width && i < m; i++)
      w.bits(width, static_cast<uint32_t>(r[i]) & ((1u << width) - 1));
  } else {
    w.bits(AUDIO_PARAM_BITS, static_cast<uint32_t>(param));
    for (size_t i = 0; i < m; i++)
      write_rice(w, zigzag(r[i]), param);
  }
}

}  // namespace

uint64_t audio_rice_bits(uint64_t shifted_sum, uint64_t m, int k) {
  return AUDIO_PARAM_BITS + m * static_cast<uint64_t>(k + 1) + shifted_sum;
}

uint64_t audio_raw_bits(uint64_t m, int width) {
  return AUDIO_PARAM_BITS + AUDIO_RAW_BITS + m * static_cast<uint64_t>(width);
}

uint64_t audio_partition_written_bits(const int32_t* r, size_t m, bool raw, int value) {
  std::vector<uint8_t> scratch;
  bit_writer w{&scratch};
  put_partition(w, r, m, raw ? RAW + value : value);
  return w.written;
}

const char* const AUDIO_WORK_NAMES[AUDIO_WORK_KINDS] = {
    "file",  "verbatim", "block",  "channel", "coef", "chunk", "partition", "rice",    "raw",     "zero",
    "coded", "fixed1",   "fixed2", "taps",    "tap",  "mono8", "mono16",    "stereo8", "stereo16"};

bool audio_find_layout(const uint8_t* d, size_t size, audio_layout* out) {
  if (size < 12 || size > 0xFFFFFFFFu || cmp_get32(d) != 0x46464952u || cmp_get32(d + 8) != 0x45564157u)
    return false;
  bool have_fmt = false;
  uint16_t channels = 0, bits = 0, tag = 0, align = 0;
  size_t pos = 12;
  while (pos + 8 <= size) {
    uint32_t id = cmp_get32(d + pos);
    uint32_t len = cmp_get32(d + pos + 4);
    size_t body = pos + 8;
    if (id == 0x20746D66u && len >= 16 && body + 16 <= size) {  // "fmt "
      tag = cmp_get16(d + body);
      channels = cmp_get16(d + body + 2);
      align = cmp_get16(d + body + 12);
      bits = cmp_get16(d + body + 14);
      have_fmt = true;
    } else if (id == 0x61746164u) {  // "data"
      if (!have_fmt || tag != 1 || (channels != 1 && channels != 2) || (bits != 8 && bits != 16) ||
          align != channels * bits / 8)
        return false;
      size_t avail = size - body < len ? size - body : len;  // a cut-off chunk holds less
      out->prefix = static_cast<uint32_t>(body);
      out->frames = static_cast<uint32_t>(avail / align);
      out->bits = static_cast<uint8_t>(bits);
      out->channels = static_cast<uint8_t>(channels);
      return true;
    }
    pos = body + len + (len & 1);
    if (pos < body)
      return false;
  }
  return false;
}

bool audio_encode(const uint8_t* data, size_t size, const audio_force& force, std::vector<uint8_t>* out,
                  audio_cost* cost) {
  audio_layout lay{};
  if (!audio_find_layout(data, size, &lay))
    return false;
  encoder e{lay, force, {}, lay.channels == 2 ? 4 : 1, {}, {}};
  const uint8_t* s = data + lay.prefix;
  for (int i = 0; i < e.signals; i++)
    e.sig[i].resize(lay.frames);
  for (uint32_t f = 0; f < lay.frames; f++) {
    int32_t v[2] = {};
    for (int c = 0; c < lay.channels; c++) {
      size_t i = static_cast<size_t>(f) * lay.channels + c;
      v[c] = lay.bits == 8 ? static_cast<int32_t>(s[i]) - 128
                           : static_cast<int32_t>(static_cast<int16_t>(cmp_get16(s + 2 * i)));
    }
    e.sig[0][f] = v[0];
    if (lay.channels == 2) {
      e.sig[1][f] = v[1];
      e.sig[2][f] = (v[0] + v[1]) >> 1;
      e.sig[3][f] = v[0] - v[1];
    }
  }
  std::vector<std::pair<int, int>> blocks;
  int top = force.block_log >= 0 ? force.block_log : AUDIO_MAX_BLOCK_LOG;
  for (size_t from = 0; from < lay.frames; from += static_cast<size_t>(1) << top)
    e.plan(from, top, &blocks);

  size_t start = out->size();
  out->resize(start + AUDIO_PARAMS_SIZE);
  cmp_put32(out->data() + start, lay.prefix);
  cmp_put32(out->data() + start + 4, lay.frames);
  (*out)[start + 8] = static_cast<uint8_t>((lay.channels == 2 ? AUDIO_STEREO : 0) | (lay.bits == 16 ? AUDIO_WIDE : 0));
  out->insert(out->end(), data, data + lay.prefix);

  // The blocks as planned, each channel's predictor chosen again and its
  // partitions exactly, over the past values the decoder will have: the
  // coded channel's own, whichever pairing made them.
  double* work = cost->work;
  std::fill(work, work + AUDIO_WORK_KINDS, 0.0);
  work[AUDIO_WORK_FILE] = 1;
  bit_writer w{out};
  int32_t past[AUDIO_MAX_CHANNELS][AUDIO_HISTORY] = {};
  size_t from = 0;
  bool wide = lay.bits == 16, stereo = lay.channels == 2;
  for (const auto& blk : blocks) {
    audio_block b{};
    b.block_log = static_cast<uint8_t>(blk.first);
    b.mode = static_cast<uint8_t>(blk.second);
    size_t n = std::min(static_cast<size_t>(1) << b.block_log, static_cast<size_t>(lay.frames) - from);
    channel_plan plans[AUDIO_MAX_CHANNELS];
    for (int c = 0; c < lay.channels; c++) {
      const std::vector<int32_t>& sg = e.sig[stereo ? PAIRS[b.mode][c] : 0];
      plans[c] = plan_channel(sg.data(), from, n, b.block_log, past[c], force, true);
      b.pred[c] = plans[c].pred;
    }
    audio_code_block(w, &b, lay.channels);
    work[AUDIO_WORK_BLOCK]++;
    int chunk_log = b.pred[0].part_log;
    if (stereo)
      chunk_log = std::max<int>(chunk_log, b.pred[1].part_log);
    // Partitions go chunk by chunk, each channel's within a chunk.
    std::vector<int32_t> r[AUDIO_MAX_CHANNELS];
    for (int c = 0; c < lay.channels; c++) {
      const std::vector<int32_t>& sg = e.sig[stereo ? PAIRS[b.mode][c] : 0];
      r[c].resize(n);
      residuals(sg.data(), from, n, b.pred[c], past[c], r[c].data());
      work[AUDIO_WORK_CHANNEL]++;
      work[AUDIO_WORK_COEF] += b.pred[c].lpc ? b.pred[c].order : 0;
      predictor_terms(b.pred[c], static_cast<double>(n), work);
      for (int j = 0; j < AUDIO_HISTORY; j++) {
        long at = static_cast<long>(n) - AUDIO_HISTORY + j;
        past[c][j] = at >= 0 ? sg[from + at] : past[c][j + n];
      }
    }
    for (size_t c0 = 0; c0 < n; c0 += static_cast<size_t>(1) << chunk_log) {
      size_t chunk = std::min(static_cast<size_t>(1) << chunk_log, n - c0);
      work[AUDIO_WORK_CHUNK]++;
      work[AUDIO_WORK_MONO8 + stereo * 2 + wide] += static_cast<double>(chunk);
      for (int c = 0; c < lay.channels; c++) {
        size_t part = static_cast<size_t>(1) << b.pred[c].part_log;
        for (size_t at = c0; at < c0 + chunk; at += part) {
          int param = plans[c].parts.params[at / part];
          size_t m = std::min(part, c0 + chunk - at);
          work[AUDIO_WORK_PARTITION]++;
          put_partition(w, r[c].data() + at, m, param);
          if (param >= RAW)
            work[param > RAW ? AUDIO_WORK_RAW : AUDIO_WORK_ZERO] += static_cast<double>(m);
          else
            work[AUDIO_WORK_RICE] += static_cast<double>(m);
        }
      }
    }
    from += n;
  }
  w.flush();
  size_t coded = out->size() - start - AUDIO_PARAMS_SIZE - lay.prefix;
  size_t used = lay.prefix + static_cast<size_t>(lay.frames) * lay.channels * (lay.bits / 8);
  out->insert(out->end(), data + used, data + size);
  work[AUDIO_WORK_CODED_BYTE] = static_cast<double>(coded);
  work[AUDIO_WORK_VERBATIM] = static_cast<double>(size - used + lay.prefix);
  double estimate = 0;
  for (int i = 0; i < AUDIO_WORK_KINDS; i++)
    estimate += work[i] * WORK[i];
  cost->instructions = static_cast<uint64_t>(estimate);
  cost->bytes = out->size() - start;
  return true;
}

bool cmp_encode_audio(const uint8_t* data, size_t size, double weight, std::vector<uint8_t>* out, uint64_t* cost) {
  audio_cost c{};
  audio_force force;
  force.byte_weight = weight;
  if (!audio_encode(data, size, force, out, &c))
    return false;
  *cost = c.instructions;
  return true;
}
