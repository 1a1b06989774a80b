// Decoder of the audio method (method 2), the model of cmp/model_pcm.h;
// format in docs/cmp-format.md.
#include "cmp/range_decoder.h"

using namespace cmpdec;

namespace {

// The stream's range decoder and output, inlined into the sample loop.
struct io : range_decoder {
  PCM_INLINE int bit(int p1, int) {
    uint32_t bound = (st.range >> PROB_BITS) * (uint32_t)p1;
    int b = st.code < bound;
    if (b) {
      st.range = bound;
    } else {
      st.code -= bound;
      st.range -= bound;
    }
    if (st.range < RANGE_TOP)
      normalize();
    return b;
  }
  PCM_INLINE uint32_t bits(int n, uint32_t) {
    st.range >>= n;
    uint32_t v = st.code / st.range;
    st.code -= v * st.range;
    if (st.range < RANGE_TOP)
      normalize();
    return v;
  }
  // Once per 8 coded bits or so: out of line.
  __attribute__((noinline)) void normalize() {
    while (st.range < RANGE_TOP) {
      st.range <<= 8;
      st.code = st.code << 8 | next_byte(st);
    }
  }
  // put_byte, written out: at -Oz the compiler keeps it a call.
  PCM_INLINE cmp_result put(uint8_t b) {
    cmpwin::put((uint16_t)st.out_pos, b);
    st.out_pos++;
    return (st.out_pos & (OUT_CHUNK - 1)) == 0 ? flush_out(st) : CMP_OK;
  }
  cmp_result failure() { return st.failure; }
};

cmp_result pcm_decode_bytes(pcm_model* m, io& d, uint32_t count) {
  for (uint32_t i = 0; i < count; i++) {
    cmp_result r = d.put((uint8_t)pcm_code_byte(m, d, 0));
    if (r != CMP_OK)
      return r;
    if (d.failure() != CMP_OK)
      return d.failure();
  }
  return CMP_OK;
}

PCM_INLINE cmp_result pcm_put_sample(io& d, int32_t x, bool wide) {
  if (!wide)
    return d.put((uint8_t)(x + 128));
  cmp_result r = d.put((uint8_t)x);
  return r != CMP_OK ? r : d.put((uint8_t)(x >> 8));
}

// A sample out of range: past the end of the input or a failed read the
// samples are garbage, and that is what to report, not the damage it looks
// like.
cmp_result damaged(io& d) { return d.failure() != CMP_OK ? d.failure() : CMP_CORRUPT; }

// One loop per channel count and sample width, so that neither is tested
// per sample.
template <bool STEREO, bool WIDE>
cmp_result pcm_decode_frames(pcm_model* m, io& d, uint32_t frames) {
  int32_t lo = m->lo, hi = m->hi;
  const bool wide = WIDE;
  for (uint32_t f = 0; f < frames; f++) {
    int32_t v[2];
    for (int c = 0; c < (STEREO ? 2 : 1); c++) {
      pcm_channel* ch = &m->ch[c];
      int32_t p = pcm_predict(ch);
      v[c] = (int32_t)((uint32_t)p + (uint32_t)pcm_code_residual(m, ch, d, 0));
      pcm_push(ch, v[c]);
    }
    cmp_result r;
    if (!STEREO) {
      if (v[0] < lo || v[0] > hi)
        return damaged(d);
      r = pcm_put_sample(d, v[0], wide);
    } else {
      pcm_split(m->mode, v[0], v[1], &v[0], &v[1]);
      if (v[0] < lo || v[0] > hi || v[1] < lo || v[1] > hi)
        return damaged(d);
      r = pcm_put_sample(d, v[0], wide);
      if (r == CMP_OK)
        r = pcm_put_sample(d, v[1], wide);
    }
    if (r != CMP_OK)
      return r;
  }
  return d.failure();
}

cmp_result pcm_decode_block(pcm_model* m, io& d, uint32_t frames) {
  if (m->hi > 127)
    return m->channels == 2 ? pcm_decode_frames<true, true>(m, d, frames)
                            : pcm_decode_frames<false, true>(m, d, frames);
  return m->channels == 2 ? pcm_decode_frames<true, false>(m, d, frames)
                          : pcm_decode_frames<false, false>(m, d, frames);
}

// The method's data after its parameter block p, for an original file of
// `length` bytes; the range decoder has been started.
cmp_result pcm_decode(pcm_model* m, io& d, const uint8_t* p, uint32_t length) {
  uint32_t prefix = cmp_get32(p);
  uint32_t frames = cmp_get32(p + 4);
  uint8_t bits = p[8], channels = p[9], block_log = p[10];
  if ((bits != 8 && bits != 16) || (channels != 1 && channels != 2) || block_log < PCM_MIN_BLOCK_LOG ||
      block_log > PCM_MAX_BLOCK_LOG)
    return CMP_CORRUPT;
  if (prefix > length)
    return CMP_BAD_LENGTH;
  uint32_t frame_size = (uint32_t)channels * (bits >> 3);
  if (frames > (length - prefix) / frame_size)
    return CMP_BAD_LENGTH;
  uint32_t suffix = length - prefix - frames * frame_size;
  pcm_init(m, bits, channels);
  cmp_result r = pcm_decode_bytes(m, d, prefix);
  uint32_t block = 1ul << block_log;
  while (r == CMP_OK && frames > 0) {
    uint32_t n = frames < block ? frames : block;
    if (!pcm_code_block(m, d, (const pcm_block*)0))
      return d.failure() != CMP_OK ? d.failure() : CMP_CORRUPT;
    r = pcm_decode_block(m, d, n);
    frames -= n;
  }
  if (r == CMP_OK)
    r = pcm_decode_bytes(m, d, suffix);
  return r;
}

}  // namespace

cmp_result cmp_decode_audio(stream& st, uint32_t length) {
  uint8_t p[PCM_PARAMS_SIZE];
  for (uint16_t i = 0; i < PCM_PARAMS_SIZE; i++)
    p[i] = next_byte(st);
  if (st.failure != CMP_OK)
    return st.failure;
  cmp_result r = range_start(st);
  if (r != CMP_OK)
    return r;
  io d{{st}};
  return range_finish(st, pcm_decode(&st.m.pcm, d, p, length));
}
