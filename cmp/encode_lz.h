// Host-only pieces of the general method's encoder that the tests use to
// write streams of their own: the symbols as they are, the bit writer and
// the block header. The encoder itself is cmp_encode_lz (encode_methods.h).
#pragma once
#include <stdint.h>

#include <cstddef>
#include <vector>

#include "cmp/lz_codes.h"

enum lz_kind : uint8_t { LZ_LITERAL, LZ_MATCH, LZ_REP };
struct lz_op {
  lz_kind kind;
  uint8_t rep_index;  // LZ_REP: which repeat distance, 0..2
  uint16_t len;       // LZ_MATCH, LZ_REP: LZ_MIN_MATCH..LZ_MAX_MATCH
  uint32_t dist;      // LZ_MATCH: 1..LZ_WINDOW
  uint8_t byte;       // LZ_LITERAL
};

// Bits most significant first, as the decoder reads them.
struct lz_bit_writer {
  std::vector<uint8_t>* out;  // null: only counts
  uint64_t acc = 0;
  unsigned pending = 0;
  uint64_t total = 0;
  void put(uint32_t value, unsigned bits);
  void finish();  // pads the last byte with zero bits
};

// A block header for the given code lengths (each 0..LZ_MAX_CODE_BITS):
// main_count (258..289) and distance_count (0..43) of them.
void lz_put_tables(lz_bit_writer& w, const uint8_t* main_lengths, unsigned main_count, const uint8_t* distance_lengths,
                   unsigned distance_count);

// How the test entry codes its symbols: blocks starting at these op
// indices (the first is 0), each block's codes at most these bits long.
struct lz_forcing {
  std::vector<size_t> block_starts;
  unsigned main_bits = LZ_MAX_CODE_BITS;
  unsigned distance_bits = LZ_MAX_DISTANCE_BITS;
};
// Codes ops as they are (optimal codes for their counts per block, the last
// block without its end symbol). Tests make streams with it that no encoder
// would; data is the output the ops stand for, as far as they are sound.
void cmp_encode_lz_ops(const uint8_t* data, const std::vector<lz_op>& ops, const lz_forcing& forcing,
                       std::vector<uint8_t>* out);
// The code lengths of counts, none longer than limit (as the encoder makes them).
std::vector<uint8_t> lz_code_lengths(const std::vector<uint32_t>& counts, unsigned limit);

// The bits of ops coded as one block (as cmp_encode_lz_ops codes them):
// written, as the encoder's block plan estimates them, the block header's,
// and the symbols' as the parse prices them (their prices less the
// decoder's work, in bits). The tests hold each estimate to what is
// written.
struct lz_bits {
  uint64_t written = 0, estimated = 0, header = 0;
  double priced = 0;
};
lz_bits lz_bit_account(const std::vector<lz_op>& ops);

// What the decoder does with a stream, which its cost estimate is a linear
// model of (fitted to counts by bench/lz_fit.py).
struct lz_work {
  uint64_t blocks = 0, entries = 0, lengths = 0, literals = 0, matches = 0, copied = 0, input = 0;
};
// cmp_encode_lz, telling what the decoder will do with its stream.
uint64_t cmp_encode_lz_work(const uint8_t* data, size_t size, std::vector<uint8_t>* out, lz_work* work);
// The same with another worth of a byte in instructions than the
// encoder's own CMP_BYTE_WORTH (both PCs with a floppy, 147.8): a larger one packs smaller
// at more decoding work.
uint64_t cmp_encode_lz_weighted(const uint8_t* data, size_t size, std::vector<uint8_t>* out, lz_work* work,
                                double byte_worth);
// The same with the file parsed `segment` bytes at a time, where the
// encoder's own segments are 256 KB: the tests make segment ends many.
uint64_t cmp_encode_lz_segmented(const uint8_t* data, size_t size, std::vector<uint8_t>* out, lz_work* work,
                                 double byte_worth, uint32_t segment);
