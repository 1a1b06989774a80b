// Host-only encoder of the audio method (cmp/model_audio.h): finds the
// samples of a RIFF WAVE file, chooses blocks, stereo pairings, predictors
// and Rice parameters by the modelled install time, and writes the stream.
#pragma once
#include <stdint.h>
#include <cstddef>
#include <vector>

// Where the PCM samples of a RIFF WAVE file lie, if the audio method can
// take it: plain PCM (format tag 1), one or two channels, 8-bit unsigned or
// 16-bit signed. Chunks before the samples are the prefix; a partial frame,
// a pad byte and chunks after the data are the suffix.
struct audio_layout {
  uint32_t prefix;   // bytes before the first sample
  uint32_t frames;   // whole frames in the data chunk that the file holds
  uint8_t bits;      // 8 or 16
  uint8_t channels;  // 1 or 2
};
bool audio_find_layout(const uint8_t* data, size_t size, audio_layout* out);

// Choices the encoder is made to take, for files that show one mode of the
// format each; -1 leaves the choice to the encoder.
struct audio_force {
  int block_log = -1;  // every block 2^block_log frames
  int mode = -1;       // stereo pairing of every block
  int lpc = -1;        // 0: fixed polynomial, 1: quantised coefficients
  int order = -1;      // with lpc
  int coef_bits = -1;  // with lpc = 1
  int part_log = -1;   // every partition 2^part_log frames (at most the block)
  int rice = -1;       // every partition's Rice parameter ..
  int raw = -1;        // .. or raw residuals of this width (when they fit)
  // A byte's price as a multiple of its read time: above 1 trades decoding
  // time for bytes, towards a size the fastest stream would miss.
  double byte_weight = 1;
};

// What the stream makes the decoder do, counted per kind of work; the
// estimate of its instructions weighs each by a constant fitted to
// callgrind's counts of EXPLODE's decoder (tests/cmp/fit_audio_cost.py).
enum audio_work {
  AUDIO_WORK_FILE,        // once
  AUDIO_WORK_VERBATIM,    // a byte before or after the samples
  AUDIO_WORK_BLOCK,       // a block header
  AUDIO_WORK_CHANNEL,     // a channel's predictor in it
  AUDIO_WORK_COEF,        // a coefficient
  AUDIO_WORK_CHUNK,       // a run of partitions both channels cover
  AUDIO_WORK_PARTITION,   // a partition's parameter
  AUDIO_WORK_RICE,        // a Rice-coded residual
  AUDIO_WORK_RAW,         // a raw residual
  AUDIO_WORK_ZERO,        // a residual of a zero-width partition
  AUDIO_WORK_CODED_BYTE,  // a byte of the bit stream
  AUDIO_WORK_FIXED1,      // a sample through the order-1 predictor
  AUDIO_WORK_FIXED2,      // .. order 2
  AUDIO_WORK_TAPS,        // .. the general one: per sample
  AUDIO_WORK_TAP,         // .. and per tap
  AUDIO_WORK_MONO8,       // a frame written
  AUDIO_WORK_MONO16,
  AUDIO_WORK_STEREO8,
  AUDIO_WORK_STEREO16,
  AUDIO_WORK_KINDS
};
extern const char* const AUDIO_WORK_NAMES[AUDIO_WORK_KINDS];

struct audio_cost {
  uint64_t instructions;  // the estimate
  uint64_t bytes;         // the method's data
  double work[AUDIO_WORK_KINDS];
};

// The bits of one partition of m residuals as the encoder prices them: with
// Rice parameter k (shifted_sum: the sum of each residual's zigzag value
// u >> k), or raw residuals of a width; and the bits the encoder writes
// for it (raw: value is the width, else the Rice parameter), which the
// tests hold the prices to.
uint64_t audio_rice_bits(uint64_t shifted_sum, uint64_t m, int k);
uint64_t audio_raw_bits(uint64_t m, int width);
uint64_t audio_partition_written_bits(const int32_t* r, size_t m, bool raw, int value);

// Appends the parameter bytes and the bit stream to *out; *cost gets the
// estimate of the decoder's instructions. false: not a WAV it takes.
bool audio_encode(const uint8_t* data, size_t size, const audio_force& force, std::vector<uint8_t>* out,
                  audio_cost* cost);
