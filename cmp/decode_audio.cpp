// Decoder of the audio method (method 2), the stream of cmp/model_audio.h;
// format in docs/cmp-format.md. Per partition, each coded channel's
// residuals are read into its sample buffer, the predictor runs over them
// in place, and the frames go out; every loop is a plain one over a buffer.
#include "cmp/decode_stream.h"

using namespace cmpdec;

namespace {

// Past the input buffer, the stream is read a byte at a time as its bits
// are needed, never ahead: the bytes after the samples are the suffix, and
// a read past the last one would be taken for truncation.
// One call in place of next_byte's inlined copies: once per 8 bits read.
__attribute__((noinline)) uint32_t take_byte(stream& s) { return next_byte(s); }

struct bit_reader {
  stream& s;
  audio_state* a;
  uint32_t bits(int n, uint32_t) {
    uint32_t buf = a->bits;
    int count = a->count;
    while (count < n) {
      buf |= take_byte(s) << (24 - count);
      count += 8;
    }
    a->bits = buf << n;
    a->count = static_cast<int16_t>(count - n);
    // Two shifts: n may be 0.
    return (buf >> 1) >> (31 - n);
  }
};

// The sign from a Rice value's lowest bit: three instructions on the 386,
// where g++ makes five of the C++.
#if defined(__i386__)
inline int32_t unfold_sign(uint32_t u) {
  uint32_t m;  // shr leaves the sign in the carry, sbb spreads it
  asm("shrl $1, %0\n\tsbbl %1, %1\n\txorl %1, %0" : "+r"(u), "=&r"(m) : : "cc");
  return static_cast<int32_t>(u);
}
#else
inline int32_t unfold_sign(uint32_t u) { return static_cast<int32_t>(u >> 1) ^ -static_cast<int32_t>(u & 1); }
#endif

// Rice residuals from the input buffer's bytes, until stop or the first
// residual whose bits the buffer does not hold; returns where it stopped.
// The buffer's end is looked at only when bits are taken in (two bytes
// for every 16 bits, a residual on the disk's sounds takes 4 to 10). Only
// bytes already read from the source are taken, so none past the stream's
// end; decode_samples gives back the whole ones left over. Both versions
// below decode the same residuals; the 386's also takes a long code's last
// bytes one at a time, where the other leaves the code to the slow way.
__attribute__((always_inline)) inline int32_t* read_rice_fast(stream& s, audio_state* a, int32_t* out, int32_t* stop,
                                                              int k) {
  const uint8_t* in = s.in + s.in_pos;
  uint32_t buf = a->bits;
  int count = a->count;  // at most 31: bit 0 of buf is never one read
  const uint8_t* const in_end = s.in + s.in_len;
#if defined(__i386__)
  // The loop as registers: buf eax, count ebx, in esi, out edi, k one more;
  // ecx and edx for the quotient and the shifts.
  if (out != stop)
    asm volatile(
        "1:\n\t"
        "cmpl $15, %[count]\n\t"  // under 16 bits: two bytes in, big-endian
        "jg 2f\n\t"
        "leal 1(%[in]), %%edx\n\t"  // not two left: on with the bits there are
        "cmpl %[end], %%edx\n\t"
        "jae 2f\n\t"
        "movzwl (%[in]), %%edx\n\t"
        "xchgb %%dl, %%dh\n\t"
        "movb $16, %%cl\n\t"
        "subb %b[count], %%cl\n\t"
        "shll %%cl, %%edx\n\t"
        "orl %%edx, %[buf]\n\t"
        "addl $16, %[count]\n\t"
        "addl $2, %[in]\n"
        "2:\n\t"
        "bsrl %[buf], %%edx\n\t"  // no one in the bits read: the slow way
        "jz 9f\n\t"
        "xorl $31, %%edx\n\t"  // the quotient
        "leal 1(%%edx,%[k]), %%ecx\n\t"
        "subl %%ecx, %[count]\n\t"  // the bits it takes; not there: 5
        "jl 5f\n\t"
        "leal 1(%%edx), %%ecx\n\t"  // the zeros and the one out at once
        "shll %%cl, %[buf]\n\t"
        "movl %[k], %%ecx\n\t"
        "shldl %%cl, %[buf], %%edx\n\t"  // the low bits under the quotient
        "shll %%cl, %[buf]\n\t"
        "shrl $1, %%edx\n\t"  // the sign to the carry, spread by sbb
        "sbbl %%ecx, %%ecx\n\t"
        "xorl %%ecx, %%edx\n\t"
        "movl %%edx, (%[out])\n\t"
        "addl $4, %[out]\n\t"
        "cmpl %[stop], %[out]\n\t"
        "jne 1b\n\t"
        "jmp 9f\n"
        "5:\n\t"  // a long code: a byte more while 8 bits fit and the buffer has one
        "addl %%ecx, %[count]\n\t"
        "cmpl $23, %[count]\n\t"
        "jg 9f\n\t"
        "cmpl %[end], %[in]\n\t"
        "je 9f\n\t"
        "movzbl (%[in]), %%edx\n\t"
        "incl %[in]\n\t"
        "movb $24, %%cl\n\t"
        "subb %b[count], %%cl\n\t"
        "shll %%cl, %%edx\n\t"
        "orl %%edx, %[buf]\n\t"
        "addl $8, %[count]\n\t"
        "jmp 2b\n"
        "9:"
        : [buf] "+a"(buf), [count] "+b"(count), [in] "+S"(in), [out] "+D"(out)
        : [k] "r"(k), [stop] "m"(stop), [end] "m"(in_end)
        : "ecx", "edx", "cc", "memory");
#else
  const int k1 = k + 1;
  if (out != stop) {
    do {
      if (count < 16 && in_end - in >= 2) {
        buf |= static_cast<uint32_t>(in[0] << 8 | in[1]) << (16 - count);
        count += 16;
        in += 2;
      }
      if (buf == 0)  // the quotient's one lies past the bits read
        break;
      int z = __builtin_clz(buf);
      int used = z + k1;
      if (count < used)  // the low bits do
        break;
      count -= used;
      buf <<= z + 1;  // z < 31 as bit 0 is not one: one shift drops the one too
      // The low bits under the quotient, as the 386's shld takes them.
      uint32_t u = static_cast<uint32_t>((static_cast<uint64_t>(static_cast<uint32_t>(z)) << 32 | buf) << k >> 32);
      buf <<= k;
      *out++ = unfold_sign(u);
    } while (out != stop);
  }
#endif
  s.in_pos = static_cast<uint16_t>(in - s.in);
  a->bits = buf;
  a->count = static_cast<int16_t>(count);
  return out;
}

// One residual a bit at a time through bit_reader, its bytes taken from
// the source as they are needed: at the input buffer's end and for a
// quotient longer than the bits read (a few times per 256 bytes). false:
// the input ended.
__attribute__((noinline)) bool read_rice_slowly(stream& s, audio_state* a, int32_t* out, int k) {
  bit_reader in{s, a};
  uint32_t q = 0;
  while (in.bits(1, 0) == 0) {
    if (s.failure != CMP_OK)
      return false;
    q++;
  }
  *out = unfold_sign(q << k | in.bits(k, 0));
  return true;
}

// n residuals in Rice code with parameter k: a unary quotient (zeros ended
// by a one), k low bits, the sign in the lowest bit of the result.
__attribute__((always_inline)) inline void read_rice(stream& s, audio_state* a, int32_t* out, uint16_t n, int k) {
  int32_t* const end = out + n;
  for (;;) {
    out = read_rice_fast(s, a, out, end, k);
    if (out == end || !read_rice_slowly(s, a, out++, k) || out == end)
      return;
  }
}

// One partition of one channel's residuals; false: a parameter past its
// limit.
__attribute__((noinline)) bool read_partition(stream& s, audio_state* a, int32_t* out, uint16_t n) {
  bit_reader in{s, a};
  uint32_t k = in.bits(AUDIO_PARAM_BITS, 0);
  if (k <= static_cast<uint32_t>(AUDIO_MAX_RICE)) {
    read_rice(s, a, out, n, static_cast<int>(k));
    return true;
  }
  if (k != static_cast<uint32_t>(AUDIO_ESCAPE))
    return false;
  int width = static_cast<int>(in.bits(AUDIO_RAW_BITS, 0));
  if (width > AUDIO_MAX_RAW)
    return false;
  if (width == 0) {                // silence: the cheapest partition to read
    int i = -static_cast<int>(n);  // up to 0: the increment sets the loop's flags
    out += n;
    do
      out[i] = 0;
    while (++i != 0);
    return true;
  }
  for (uint16_t i = 0; i < n; i++)
    out[i] = audio_sign_extend(in.bits(width, 0), width);
  return true;
}

// The predictor over n residuals at x (x[-1], x[-2].. the past values), in
// place. Unsigned sums: a damaged stream's values may be anything, and
// wrap-around is defined; the encoder computes the same.
#define TAP(n)                                                             \
  case n:                                                                  \
    acc += static_cast<uint32_t>(c[n - 1]) * static_cast<uint32_t>(h[-n]); \
    [[fallthrough]];
__attribute__((noinline)) void restore(int32_t* x, uint16_t n, const audio_predictor* p) {
  // Loops that count down to 0 and test at the bottom: n is never 0.
  if (!p->lpc && p->order < 3) {
    if (p->order == 1) {
      do {
        x[0] = static_cast<int32_t>(static_cast<uint32_t>(x[0]) + static_cast<uint32_t>(x[-1]));
        x++;
      } while (--n);
    } else if (p->order == 2) {
      do {
        x[0] = static_cast<int32_t>(static_cast<uint32_t>(x[0]) + 2u * static_cast<uint32_t>(x[-1]) -
                                    static_cast<uint32_t>(x[-2]));
        x++;
      } while (--n);
    }
    return;
  }
  int order = p->order, shift = p->shift;
  const int32_t* c = p->coef;
  do {
    const int32_t* h = x;
    // Starting from the rounding term, not 0, also lets the compiler run
    // from tap to tap without a jump between each.
    uint32_t acc = static_cast<uint32_t>(p->round);
    // clang-format off
    switch (order) {  // falls through: one multiply-add per tap
      TAP(12) TAP(11) TAP(10) TAP(9) TAP(8) TAP(7) TAP(6) TAP(5) TAP(4) TAP(3) TAP(2) TAP(1)
      case 0: break;
      default:  // audio_code_block lets only orders 1..12 through: no range test per sample
        __builtin_unreachable();
    }
    // clang-format on
    x[0] =
        static_cast<int32_t>(static_cast<uint32_t>(x[0]) + static_cast<uint32_t>(static_cast<int32_t>(acc) >> shift));
    x++;
  } while (--n);
}
#undef TAP

// Left and right of frame i by the block's pairing.
inline void join(uint8_t mode, int32_t a, int32_t b, int32_t* left, int32_t* right) {
  uint32_t ua = static_cast<uint32_t>(a), ub = static_cast<uint32_t>(b);
  if (mode == AUDIO_LEFT_RIGHT) {
    *left = a, *right = b;
  } else if (mode == AUDIO_LEFT_SIDE) {
    *left = a, *right = static_cast<int32_t>(ua - ub);
  } else if (mode == AUDIO_RIGHT_SIDE) {
    *left = static_cast<int32_t>(ua + ub), *right = a;
  } else {
    // L + R and L - R have the same parity, which the mid's halving dropped.
    int32_t l = static_cast<int32_t>((ua << 1) + (ub & 1) + ub) >> 1;
    *left = l, *right = static_cast<int32_t>(static_cast<uint32_t>(l) - ub);
  }
}

// Writes n frames; a sample outside its range is damage, and then none of
// the partition's frames goes out. The range is checked once per
// partition: the offsets from the range's bottom are ORed together, and
// any of them past the range sets a bit above it. An 8-bit sample is
// stored with that offset, a 16-bit one as its low 16 bits in one store
// (both DOS and the host are little-endian, as the WAV file is). The
// frames are laid out in a near buffer first, a plain store per sample.
// 8-bit mono on its own: seen then stays in a register.
__attribute__((noinline)) uint32_t mono_narrow(const int32_t* x, uint8_t* to, int i) {
  uint32_t seen = 0;
  do {
    uint32_t u = static_cast<uint32_t>(x[i]) + 0x80u;
    seen |= u;
    to[i] = static_cast<uint8_t>(u);
  } while (++i != 0);
  return seen;
}

__attribute__((noinline)) cmp_result write_frames(stream& s, audio_state* a, uint16_t n, int channels, bool wide) {
  uint32_t seen = 0;
  const uint32_t bias = wide ? 0x8000u : 0x80u;
  const int32_t* x0 = a->x[0] + AUDIO_HISTORY;
  const int32_t* x1 = a->x[1] + AUDIO_HISTORY;
  uint16_t* o = a->out;
  uint8_t* b = reinterpret_cast<uint8_t*>(a->out);
  uint16_t samples = n;
  // Mono in loops of their own: no pairing to undo, one value per frame.
  // They run an index from -n up to 0 over pointers at the ends: the
  // increment then sets the flags the loop tests.
  if (channels == 1) {
    const int32_t* x = x0 + n;
    int i = -static_cast<int>(n);
    if (wide) {
      uint16_t* to = o + n;
      do {
        uint32_t v = static_cast<uint32_t>(x[i]);
        to[i] = static_cast<uint16_t>(v);
        seen |= v + 0x8000u;
      } while (++i != 0);
    } else {
      seen = mono_narrow(x, b + n, i);
    }
  } else {
    samples = static_cast<uint16_t>(2 * n);
    for (uint16_t i = 0; i < n; i++) {
      int32_t v[2];
      join(a->block.mode, x0[i], x1[i], &v[0], &v[1]);
      for (int c = 0; c < 2; c++) {
        uint32_t u = static_cast<uint32_t>(v[c]);
        seen |= u + bias;
        if (wide)
          *o++ = static_cast<uint16_t>(u);
        else
          *b++ = static_cast<uint8_t>(u + 0x80u);
      }
    }
  }
  if (seen >> (wide ? 16 : 8))
    return CMP_CORRUPT;
  return put_run(s, reinterpret_cast<const uint8_t*>(a->out), wide ? static_cast<uint16_t>(2 * samples) : samples);
}

cmp_result copy_bytes(stream& s, uint32_t n) {
  for (uint32_t i = 0; i < n; i++) {
    uint8_t b = static_cast<uint8_t>(take_byte(s));
    if (s.failure != CMP_OK)
      return s.failure;
    cmp_result r = put_run(s, &b, 1);
    if (r != CMP_OK)
      return r;
  }
  return CMP_OK;
}

// A field past its limit, unless the input had ended or failed first: what
// a truncated stream's garbage looks like is not what to report.
cmp_result damaged(stream& s) { return s.failure != CMP_OK ? s.failure : CMP_CORRUPT; }

__attribute__((noinline)) cmp_result decode_samples(stream& s, audio_state* a, uint32_t frames, int channels,
                                                    bool wide) {
  for (int i = 0; i < AUDIO_HISTORY; i++)
    a->x[0][i] = a->x[1][i] = 0;
  a->bits = 0;
  a->count = 0;
  bit_reader in{s, a};
  while (frames > 0) {
    audio_block* b = &a->block;
    if (!audio_code_block(in, b, channels))
      return damaged(s);
    uint32_t left = 1ul << b->block_log;
    if (left > frames)
      left = frames;
    frames -= left;
    int chunk_log = b->pred[0].part_log;
    if (channels == 2 && b->pred[1].part_log > chunk_log)
      chunk_log = b->pred[1].part_log;
    while (left > 0) {
      uint16_t chunk = static_cast<uint16_t>(left < (1ul << chunk_log) ? left : 1ul << chunk_log);
      left -= chunk;
      for (int c = 0; c < channels; c++) {
        int32_t* x = a->x[c] + AUDIO_HISTORY;
        uint16_t part = static_cast<uint16_t>(1u << b->pred[c].part_log);
        for (uint16_t at = 0; at < chunk; at = static_cast<uint16_t>(at + part))
          if (!read_partition(s, a, x + at, static_cast<uint16_t>(chunk - at < part ? chunk - at : part)))
            return damaged(s);
        restore(x, chunk, &b->pred[c]);
      }
      if (s.failure != CMP_OK)
        return s.failure;
      cmp_result r = write_frames(s, a, chunk, channels, wide);
      if (r != CMP_OK)
        return r;
      for (int c = 0; c < channels; c++)
        for (int i = 0; i < AUDIO_HISTORY; i++)
          a->x[c][i] = a->x[c][chunk + i];
    }
  }
  // Whole bytes left in the bit buffer go back to the input: they are the
  // suffix's, and read_rice took them only from the input buffer, after
  // its last refill. The last byte's unused bits are zero as the encoder
  // leaves them.
  s.in_pos = static_cast<uint16_t>(s.in_pos - (a->count >> 3));
  return (a->bits >> 1) >> (31 - (a->count & 7)) != 0 ? CMP_CORRUPT : CMP_OK;
}

}  // namespace

cmp_result cmp_decode_audio(stream& s, uint32_t length) {
  uint8_t p[AUDIO_PARAMS_SIZE];
  for (uint16_t i = 0; i < AUDIO_PARAMS_SIZE; i++)
    p[i] = static_cast<uint8_t>(take_byte(s));
  if (s.failure != CMP_OK)
    return s.failure;
  uint32_t prefix = cmp_get32(p);
  uint32_t frames = cmp_get32(p + 4);
  uint8_t format = p[8];
  if (format > (AUDIO_STEREO | AUDIO_WIDE))
    return CMP_CORRUPT;
  int channels = format & AUDIO_STEREO ? 2 : 1;
  bool wide = (format & AUDIO_WIDE) != 0;
  if (prefix > length)
    return CMP_BAD_LENGTH;
  uint32_t frame_size = static_cast<uint32_t>(channels) << (wide ? 1 : 0);
  if (frames > (length - prefix) / frame_size)
    return CMP_BAD_LENGTH;
  cmp_result r = copy_bytes(s, prefix);
  if (r == CMP_OK)
    r = decode_samples(s, &s.m.audio, frames, channels, wide);
  if (r == CMP_OK)
    r = copy_bytes(s, length - prefix - frames * frame_size);
  return r == CMP_OK ? put_rest(s) : r;
}
