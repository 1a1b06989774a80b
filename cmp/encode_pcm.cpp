// PCM method encoder (host only). Per block it tries, for each channel
// signal the stereo modes offer, linear predictors from the block's
// autocorrelation (several orders, windows and coefficient widths), the
// previous block's predictor and none, costs each exactly with the shared
// model on a copy of its state, and codes the cheapest.
#include "cmp/encode_pcm.h"

#include <algorithm>
#include <cmath>
#include <memory>

#include "cmp/cmp_format.h"
#include "cmp/encode_methods.h"
#include "cmp/model_pcm.h"
#include "cmp/range_encoder.h"

namespace {

// Counts the bits the range coder would spend (in 1/256 bit, table-driven).
// Also counts the decoder's work: its adaptive decisions and direct-bit steps.
struct cost_coder {
  double total = 0;
  long decisions = 0, direct = 0;
  int bit(int p1, int b) {
    total += table()[b ? p1 : PROB_ONE - p1];
    decisions++;
    return b;
  }
  bool fits = true;  // every field within its width: the decoder gets it back
  uint32_t bits(int n, uint32_t v) {
    total += n;
    direct++;
    if ((v >> n) != 0)
      fits = false;
    return v;
  }
  static const double* table() {
    static double t[PROB_ONE + 1];
    if (t[1] == 0)
      for (int i = 1; i <= PROB_ONE; i++)
        t[i] = -std::log2((double)i / PROB_ONE);
    return t;
  }
};

struct predictor {
  uint8_t order = 0, precision = 0, shift = 0;
  int32_t coef[PCM_MAX_ORDER] = {};
};

// Codes frames [from, from + n) of the mode's channel signals.
template <class C>
void code_frames(pcm_model* m, C& coder, const std::vector<int32_t>* sig, size_t from, size_t n,
                 int only_channel = -1) {
  for (size_t f = from; f < from + n; f++)
    for (int c = 0; c < m->channels; c++) {
      if (only_channel >= 0 && c != only_channel)
        continue;
      pcm_channel* ch = &m->ch[c];
      int32_t x = sig[c][f];
      pcm_code_residual(m, ch, coder, x - pcm_predict(ch));
      pcm_push(ch, x);
    }
}

void autocorrelate(const int32_t* x, size_t n, int window, int max_lag, double* r) {
  std::vector<double> w(n);
  for (size_t i = 0; i < n; i++) {
    double t = n > 1 ? (double)i / (double)(n - 1) : 0.5;
    double g = 1.0;
    if (window == 1) {  // Tukey, half the block tapered
      const double a = 0.5;
      if (t < a / 2)
        g = 0.5 * (1 - std::cos(2 * M_PI * t / a));
      else if (t > 1 - a / 2)
        g = 0.5 * (1 - std::cos(2 * M_PI * (1 - t) / a));
    } else if (window == 2) {  // Hann
      g = 0.5 * (1 - std::cos(2 * M_PI * t));
    }
    w[i] = x[i] * g;
  }
  for (int lag = 0; lag <= max_lag; lag++) {
    double s = 0;
    for (size_t i = (size_t)lag; i < n; i++)
      s += w[i] * w[i - lag];
    r[lag] = s;
  }
}

// Levinson-Durbin: lpc[o - 1][0..o-1] for every order o up to max_order;
// returns the highest order it reached.
int levinson(const double* r, int max_order, double lpc[][PCM_MAX_ORDER]) {
  double a[PCM_MAX_ORDER + 1] = {}, tmp[PCM_MAX_ORDER + 1];
  double err = r[0];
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
    for (int j = 0; j <= i; j++)
      lpc[i][j] = a[j];
    if (err <= 0)
      return i + 1;
  }
  return max_order;
}

bool quantize(const double* lp, int order, int precision, predictor* p) {
  double cmax = 0;
  for (int i = 0; i < order; i++)
    cmax = std::fmax(cmax, std::fabs(lp[i]));
  if (!(cmax > 0))
    return false;
  int e;
  std::frexp(cmax, &e);
  int shift = precision - 1 - e;
  if (shift < 0)
    return false;
  if (shift > (1 << PCM_SHIFT_BITS) - 1)
    shift = (1 << PCM_SHIFT_BITS) - 1;
  int32_t qmax = (1 << (precision - 1)) - 1;
  double carry = 0;
  for (int i = 0; i < order; i++) {
    double v = lp[i] * std::ldexp(1.0, shift) + carry;
    long q = std::lround(v);
    if (q > qmax)
      q = qmax;
    if (q < -qmax - 1)
      q = -qmax - 1;
    carry = v - (double)q;
    p->coef[i] = (int32_t)q;
  }
  p->order = (uint8_t)order;
  p->precision = (uint8_t)precision;
  p->shift = (uint8_t)shift;
  return true;
}

double header_cost(const predictor& p) {
  return 1 + PCM_BIAS_BITS + PCM_ORDER_BITS +
         (p.order ? PCM_PRECISION_BITS + PCM_SHIFT_BITS + p.order * p.precision : 0);
}

void install(pcm_channel* ch, const predictor& p) {
  ch->order = p.order;
  ch->shift = p.shift;
  ch->round = (int32_t)((1ul << p.shift) >> 1);
  for (int i = 0; i < p.order; i++)
    ch->coef[i] = p.coef[i];
}

// The decoder's instructions (its 386 build, counted by callgrind on the
// same code built for 32-bit), fitted by least squares over the package and
// the benchmark's sounds to within 1.5% per file: per sample, per stereo frame,
// per output byte, per coded byte (input and renormalisation), per adaptive
// decision, per direct-bits step and per predictor tap.
const double WORK_SAMPLE = 47.9, WORK_STEREO = 25.3, WORK_BYTE = 17.7, WORK_CODED_BYTE = 22.1;
const double WORK_DECISION = 25.8, WORK_DIRECT = 18.4, WORK_TAP = 3.06;

// What the decoder does over a stream, and its instructions.
struct work_terms {
  double samples = 0, stereo_frames = 0, bytes = 0, coded = 0;
  double decisions = 0, direct = 0, taps = 0;
  double instructions() const {
    return WORK_SAMPLE * samples + WORK_STEREO * stereo_frames + WORK_BYTE * bytes + WORK_CODED_BYTE * coded +
           WORK_DECISION * decisions + WORK_DIRECT * direct + WORK_TAP * taps;
  }
};

template <class C>
struct counting {
  C* coder;
  work_terms* w;
  int bit(int p1, int b) {
    w->decisions++;
    return coder->bit(p1, b);
  }
  uint32_t bits(int n, uint32_t v) {
    w->direct++;
    return coder->bits(n, v);
  }
};

struct outcome {
  double bits = 0;
  double work = 0;  // decoder instructions
};

// Channel c's signal coded over the block with predictor p (keep: the
// channel's current one) and the given bias, the model having the state of
// *base.
outcome trial(const pcm_model& base, int c, const std::vector<int32_t>* sig, size_t from, size_t n, const predictor* p,
              int bias) {
  auto m = std::make_unique<pcm_model>(base);
  cost_coder cost;
  if (p)
    install(&m->ch[c], *p);
  if (bias >= 0)
    m->ch[c].bias = (uint8_t)bias;
  code_frames(m.get(), cost, sig, from, n, c);
  outcome o;
  o.bits = cost.fits ? cost.total + (p ? header_cost(*p) : 1) : HUGE_VAL;
  o.work = WORK_TAP * m->ch[c].order * (double)n + WORK_DECISION * cost.decisions + WORK_DIRECT * cost.direct +
           WORK_CODED_BYTE / 8 * cost.total;
  return o;
}


const int ORDERS[] = {1, 2, 3, 4, 6, 8, 10, 12, 16, 20, 24, 28, 32};
const int PRECISION_FIRST = 15;
const int PRECISIONS_AFTER[] = {13, 11, 9, 7};
const size_t EXACT_TRIALS = 5;
const int WINDOWS = 3;

struct choice {
  outcome o;
  double score;  // bits + lambda * work
  bool keep;
  int bias;
  predictor p;
};

choice best_predictor(const pcm_model& m, int c, const std::vector<int32_t>* sig, size_t from, size_t n, int max_order,
                      double lambda) {
  int bias = m.ch[c].bias;
  auto score = [&](const outcome& o) { return o.bits + lambda * o.work; };
  outcome kept = trial(m, c, sig, from, n, nullptr, -1);
  choice best{kept, score(kept), true, bias, {}};
  auto consider = [&](const predictor& p, int b) {
    outcome o = trial(m, c, sig, from, n, &p, b);
    if (score(o) < best.score)
      best = {o, score(o), false, b, p};
  };
  consider(predictor{}, bias);
  // Every window and order, ranked by a quick estimate (the residuals' mean
  // size, and the taps' work); the best few are costed exactly.
  const int32_t* x = sig[c].data() + from;
  struct ranked {
    double estimate;
    predictor p;
  };
  std::vector<ranked> ranks;
  for (int w = 0; w < WINDOWS; w++) {
    double r[PCM_MAX_ORDER + 1];
    autocorrelate(x, n, w, max_order, r);
    static double lpc[PCM_MAX_ORDER][PCM_MAX_ORDER];
    int reached = levinson(r, max_order, lpc);
    for (int order : ORDERS) {
      if (order > reached || (size_t)order >= n)
        continue;
      predictor p;
      if (!quantize(lpc[order - 1], order, PRECISION_FIRST, &p))
        continue;
      double sum = 0;
      for (size_t i = 0; i < n; i++) {
        uint32_t acc = (uint32_t)((1ul << p.shift) >> 1);
        for (int j = 1; j <= order; j++) {
          int32_t h = from + i >= (size_t)j ? sig[c][from + i - j] : 0;
          acc += (uint32_t)p.coef[j - 1] * (uint32_t)h;
        }
        sum += std::fabs((double)x[i] - (double)((int32_t)acc >> p.shift));
      }
      double estimate = (double)n * std::log2(1 + sum / (double)n) + lambda * WORK_TAP * order * (double)n;
      ranks.push_back({estimate, p});
    }
  }
  std::sort(ranks.begin(), ranks.end(), [](const ranked& a, const ranked& b) { return a.estimate < b.estimate; });
  if (ranks.size() > EXACT_TRIALS)
    ranks.resize(EXACT_TRIALS);
  for (const ranked& r : ranks)
    consider(r.p, bias);
  // Narrower coefficients for the one chosen: fewer bits in the block's
  // header. Each is the chosen one scaled down, the largest clamped.
  if (!best.keep && best.p.order > 0) {
    const predictor chosen = best.p;
    for (int precision : PRECISIONS_AFTER) {
      int drop = chosen.precision - precision;
      if (drop <= 0 || chosen.shift < drop)
        continue;
      predictor p = chosen;
      p.shift = (uint8_t)(chosen.shift - drop);
      p.precision = (uint8_t)precision;
      int32_t qmax = (1 << (precision - 1)) - 1;
      for (int i = 0; i < p.order; i++)
        p.coef[i] = std::min(qmax, std::max(-qmax - 1, (chosen.coef[i] + (1 << (drop - 1))) >> drop));
      consider(p, bias);
    }
  }
  // The other biases, with the predictor found (a kept one cannot change it).
  predictor p = best.p;
  if (best.keep) {
    const pcm_channel& ch = m.ch[c];
    p.order = ch.order;
    p.shift = ch.shift;
    p.precision = 16;
    for (int i = 0; i < ch.order; i++)
      p.coef[i] = ch.coef[i];
  }
  int chosen = best.bias;
  for (int b = 0; b < 1 << PCM_BIAS_BITS; b++)
    if (b != chosen)
      consider(p, b);
  return best;
}

// Encodes all frames with blocks of 2^block_log frames.
// Encodes with the given price of decoder work; *w gets what the decoder
// will do.
void encode_stream(const pcm_layout& lay, const uint8_t* data, size_t size, const std::vector<int32_t>* lr,
                   int block_log, double lambda, std::vector<uint8_t>* out, work_terms* w) {
  *w = work_terms{};
  auto m = std::make_unique<pcm_model>();
  pcm_init(m.get(), lay.bits, lay.channels);
  range_encoder rc;
  rc.out = out;
  counting<range_encoder> counted{&rc, w};
  for (uint32_t i = 0; i < lay.prefix; i++)
    pcm_code_byte(m.get(), counted, data[i]);

  int modes = lay.channels == 2 ? PCM_STEREO_MODES : 1;
  std::vector<int32_t> sig[PCM_STEREO_MODES][PCM_MAX_CHANNELS];
  for (int mode = 0; mode < modes; mode++)
    for (int c = 0; c < lay.channels; c++)
      sig[mode][c].resize(lay.frames);
  for (uint32_t f = 0; f < lay.frames; f++)
    for (int mode = 0; mode < modes; mode++) {
      if (lay.channels == 1)
        sig[0][0][f] = lr[0][f];
      else
        pcm_join((uint8_t)mode, lr[0][f], lr[1][f], &sig[mode][0][f], &sig[mode][1][f]);
    }
  int max_order = PCM_MAX_ORDER;
  size_t block = (size_t)1 << block_log;
  for (size_t from = 0; from < lay.frames; from += block) {
    size_t n = std::min(block, lay.frames - from);
    pcm_block b{};
    double best_score = 0;
    for (int mode = 0; mode < modes; mode++) {
      auto trial_model = std::make_unique<pcm_model>(*m);
      if (lay.channels == 2 && mode != trial_model->mode)
        pcm_set_mode(trial_model.get(), (uint8_t)mode);
      double score = 0;
      choice ch[PCM_MAX_CHANNELS];
      for (int c = 0; c < lay.channels; c++) {
        ch[c] = best_predictor(*trial_model, c, sig[mode], from, n, max_order, lambda);
        score += ch[c].score;
      }
      if (mode == 0 || score < best_score) {
        best_score = score;
        b.mode = (uint8_t)mode;
        for (int c = 0; c < lay.channels; c++) {
          b.keep[c] = ch[c].keep;
          b.bias[c] = (uint8_t)ch[c].bias;
          b.order[c] = ch[c].p.order;
          b.precision[c] = ch[c].p.precision;
          b.shift[c] = ch[c].p.shift;
          for (int i = 0; i < PCM_MAX_ORDER; i++)
            b.coef[c][i] = ch[c].p.coef[i];
        }
      }
    }
    pcm_code_block(m.get(), counted, &b);
    for (int c = 0; c < lay.channels; c++)
      w->taps += (double)n * m->ch[c].order;
    code_frames(m.get(), counted, sig[b.mode], from, n);
  }
  size_t used = lay.prefix + (size_t)lay.frames * lay.channels * (lay.bits / 8);
  for (size_t i = used; i < size; i++)
    pcm_code_byte(m.get(), counted, data[i]);
  rc.finish();
  w->samples = (double)lay.frames * lay.channels;
  w->stereo_frames = lay.channels == 2 ? lay.frames : 0;
  w->bytes = (double)size;
  w->coded = (double)out->size();
}

}  // namespace

bool pcm_find_layout(const uint8_t* d, size_t size, pcm_layout* out) {
  if (size < 12 || cmp_get32(d) != 0x46464952u || cmp_get32(d + 8) != 0x45564157u)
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
      out->prefix = (uint32_t)body;
      out->frames = (uint32_t)(avail / align);
      out->bits = (uint8_t)bits;
      out->channels = (uint8_t)channels;
      return true;
    }
    pos = body + len + (len & 1);
    if (pos < body)
      return false;
  }
  return false;
}

uint64_t pcm_encode(const uint8_t* data, size_t size, const pcm_layout& lay, std::vector<uint8_t>* out) {
  std::vector<int32_t> lr[PCM_MAX_CHANNELS];
  const uint8_t* s = data + lay.prefix;
  for (int c = 0; c < lay.channels; c++)
    lr[c].resize(lay.frames);
  for (uint32_t f = 0; f < lay.frames; f++)
    for (int c = 0; c < lay.channels; c++) {
      size_t i = (size_t)f * lay.channels + c;
      lr[c][f] = lay.bits == 8 ? (int32_t)s[i] - 128 : (int32_t)(int16_t)cmp_get16(s + 2 * i);
    }
  // An instruction of the decoder takes as long on the 386 as this many
  // bits take to come off the floppy: the price that makes the coder's
  // choices the ones of least modelled time.
  const double lambda = 8.0 * CMP_FLOPPY_BYTES_PER_S / CMP_386_INSTRUCTIONS_PER_S;
  double best_work = 0;
  uint64_t best_time = 0;
  std::vector<uint8_t> best;
  for (int block_log = PCM_MIN_BLOCK_LOG; block_log <= 13; block_log++) {
    std::vector<uint8_t> candidate(PCM_PARAMS_SIZE);
    cmp_put32(candidate.data(), lay.prefix);
    cmp_put32(candidate.data() + 4, lay.frames);
    candidate[8] = lay.bits;
    candidate[9] = lay.channels;
    candidate[10] = (uint8_t)block_log;
    work_terms w;
    encode_stream(lay, data, size, lr, block_log, lambda, &candidate, &w);
    const uint64_t time = cmp_time_units(candidate.size(), (uint64_t)w.instructions());
    if (best.empty() || time < best_time) {
      best.swap(candidate);
      best_time = time;
      best_work = w.instructions();
    }
  }
  out->insert(out->end(), best.begin(), best.end());
  return (uint64_t)best_work;
}

bool cmp_encode_audio(const uint8_t* data, size_t size, std::vector<uint8_t>* out, uint64_t* cost) {
  pcm_layout layout{};
  if (!pcm_find_layout(data, size, &layout))
    return false;
  *cost = pcm_encode(data, size, layout, out);
  return true;
}
