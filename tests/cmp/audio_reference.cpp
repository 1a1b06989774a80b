// The reference decoder of the audio method: one bit at a time, 64-bit
// sums wrapped to 32 bits where the format says so, whole arrays.
#include "tests/cmp/audio_reference.h"

#include <algorithm>

namespace {

// The CMP header's size, its version-and-method byte (version 6, method 2)
// and its 3-byte length field's place.
const size_t HEADER = 18;
const size_t FORMAT_AT = 2;
const uint8_t VERSION_6_AUDIO = 0x62;
const size_t LENGTH_AT = 3;

// Low byte first. The caller must have made sure that four bytes exist from at onward.
uint32_t get32(const std::vector<uint8_t>& d, size_t at) {
  return (uint32_t)d[at] | (uint32_t)d[at + 1] << 8 | (uint32_t)d[at + 2] << 16 | (uint32_t)d[at + 3] << 24;
}

// Hands out bits from the top of a byte down. Past the end it yields 0 and sets ran_out, which
// stays set, so callers may read several fields before checking it.
struct bit_source {
  const std::vector<uint8_t>& d;
  size_t byte;
  int bit = 0;
  bool ran_out = false;
  uint32_t get(int n) {
    uint32_t v = 0;
    for (int i = 0; i < n; i++) {
      if (byte >= d.size()) {
        ran_out = true;
        return 0;
      }
      v = v << 1 | ((d[byte] >> (7 - bit)) & 1);
      if (++bit == 8)
        bit = 0, byte++;
    }
    return v;
  }
  // Two's complement in n bits, n at least 1: with n = 4, 0111 gives 7 and 1111 gives 15 - 16 =
  // -1.
  int64_t get_signed(int n) {
    int64_t v = get(n);
    return v >= (int64_t)1 << (n - 1) ? v - ((int64_t)1 << n) : v;
  }
};

int32_t wrap32(int64_t v) { return (int32_t)(uint32_t)(uint64_t)v; }

struct channel_header {
  int part_log, kind_lpc, order, coef_bits, shift;
  std::vector<int64_t> coef;
};

}  // namespace

bool audio_reference_decode(const std::vector<uint8_t>& file, std::vector<uint8_t>* out, audio_features* seen) {
  out->clear();
  if (file.size() < HEADER + 9 || file[FORMAT_AT] != VERSION_6_AUDIO)
    return false;
  uint32_t length = get32(file, LENGTH_AT) & 0xFFFFFF;
  uint32_t prefix = get32(file, HEADER), frames = get32(file, HEADER + 4);
  int format = file[HEADER + 8];
  if (format > 3)
    return false;
  int channels = format & 1 ? 2 : 1, bits = format & 2 ? 16 : 8;
  seen->insert(channels == 2 ? "stereo" : "mono");
  seen->insert("bits" + std::to_string(bits));
  uint64_t sample_bytes = (uint64_t)frames * channels * bits / 8;
  if ((uint64_t)prefix + sample_bytes > length)
    return false;
  size_t at = HEADER + 9;
  if (file.size() < at + prefix)
    return false;
  out->insert(out->end(), file.begin() + (long)at, file.begin() + (long)(at + prefix));
  bit_source in{file, at + prefix};
  // Each coded channel's values, all of them, 12 zeros first.
  std::vector<int32_t> past[2] = {std::vector<int32_t>(12, 0), std::vector<int32_t>(12, 0)};
  const int64_t lo = bits == 8 ? -128 : -32768, hi = bits == 8 ? 127 : 32767;
  uint32_t done = 0;
  while (done < frames) {
    int block_log = (int)in.get(4);
    if (block_log < 6 || block_log > 13)
      return false;
    seen->insert("block" + std::to_string(block_log));
    int mode = channels == 2 ? (int)in.get(2) : 0;
    if (channels == 2)
      seen->insert("mode" + std::to_string(mode));
    channel_header ch[2];
    for (int c = 0; c < channels; c++) {
      channel_header& h = ch[c];
      h.part_log = (int)in.get(4);
      if (h.part_log < 4 || h.part_log > std::min(block_log, 9))
        return false;
      seen->insert("part" + std::to_string(h.part_log));
      h.kind_lpc = (int)in.get(1);
      if (!h.kind_lpc) {
        h.order = (int)in.get(3);
        if (h.order > 4)
          return false;
        seen->insert("fixed" + std::to_string(h.order));
        const int64_t fixed[5][4] = {{0}, {1}, {2, -1}, {3, -3, 1}, {4, -6, 4, -1}};
        h.coef.assign(fixed[h.order], fixed[h.order] + h.order);
        h.shift = 0;
      } else {
        h.order = (int)in.get(4) + 1;
        if (h.order > 12)
          return false;
        h.coef_bits = (int)in.get(4) + 1;
        if (h.coef_bits < 2 || h.coef_bits > 15)
          return false;
        h.shift = (int)in.get(4);
        for (int i = 0; i < h.order; i++)
          h.coef.push_back(in.get_signed(h.coef_bits));
        seen->insert("lpc" + std::to_string(h.order));
        seen->insert("coef" + std::to_string(h.coef_bits));
      }
    }
    if (in.ran_out)
      return false;
    uint32_t n = std::min<uint32_t>(1u << block_log, frames - done);
    int chunk = 1 << std::max(ch[0].part_log, channels == 2 ? ch[1].part_log : 0);
    for (uint32_t c0 = 0; c0 < n; c0 += (uint32_t)chunk) {
      uint32_t m = std::min<uint32_t>((uint32_t)chunk, n - c0);
      for (int c = 0; c < channels; c++) {
        uint32_t part = 1u << ch[c].part_log;
        for (uint32_t p0 = 0; p0 < m; p0 += part) {
          uint32_t count = std::min(part, m - p0);
          int param = (int)in.get(5);
          int width = -1;
          if (param == 31) {
            width = (int)in.get(5);
            if (width > 24)
              return false;
            seen->insert("raw" + std::to_string(width));
          } else if (param > 20) {
            return false;
          } else {
            seen->insert("rice" + std::to_string(param));
          }
          for (uint32_t i = 0; i < count; i++) {
            int64_t r;
            if (width == 0) {
              r = 0;
            } else if (width > 0) {
              r = in.get_signed(width);
            } else {
              uint64_t q = 0;
              while (in.get(1) == 0) {
                if (in.ran_out)
                  return false;
                q++;
              }
              uint64_t u = (q << param) | in.get(param);
              u &= 0xFFFFFFFFu;
              r = (u & 1) ? -(int64_t)(u >> 1) - 1 : (int64_t)(u >> 1);
            }
            std::vector<int32_t>& x = past[c];
            int64_t sum = ch[c].shift ? (int64_t)1 << (ch[c].shift - 1) : 0;
            for (int j = 0; j < ch[c].order; j++)
              sum += ch[c].coef[j] * x[x.size() - 1 - j];
            int64_t pred = (int64_t)wrap32(sum) >> ch[c].shift;
            x.push_back(wrap32(r + pred));
          }
        }
      }
      if (in.ran_out)
        return false;
      for (uint32_t i = 0; i < m; i++) {
        size_t idx = 12 + done + c0 + i;
        int64_t a = past[0][idx], b = channels == 2 ? past[1][idx] : 0;
        int64_t l = a, r = b;
        if (mode == 1)
          r = a - b;
        else if (mode == 2)
          l = a + b, r = a;
        else if (mode == 3) {
          int64_t mid = a * 2 + (b & 1);
          l = (mid + b) >> 1;
          r = (mid - b) >> 1;
        }
        for (int c = 0; c < channels; c++) {
          int64_t v = c == 0 ? l : r;
          if (v < lo || v > hi)
            return false;
          if (bits == 8) {
            out->push_back((uint8_t)(v + 128));
          } else {
            out->push_back((uint8_t)(v & 0xFF));
            out->push_back((uint8_t)((v >> 8) & 0xFF));
          }
        }
      }
    }
    done += n;
  }
  // The rest of the last byte is zero; then the suffix, to the end.
  while (in.bit != 0)
    if (in.get(1) != 0)
      return false;
  size_t suffix = length - prefix - sample_bytes;
  if (file.size() - in.byte != suffix)
    return false;
  if (suffix)
    seen->insert("suffix");
  out->insert(out->end(), file.begin() + (long)in.byte, file.end());
  return true;
}
