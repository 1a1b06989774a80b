// The .CMP methods, one row each: X(NAME, number, function suffix, name the
// packer takes and prints). The format's method enum, the decoder's table
// (cmp_decode_<suffix>), the encoder's table (cmp_encode_<suffix>),
// cmppack's names and the tests' loops are all made from this one list, so
// that a new method is a file pair and a row here. Rows are in number order
// from 0 with no gap (the tables are indexed by the number; decode.cpp and
// encode.cpp check it at compile time). Used by EXPLODE.EXE and the host.
#pragma once

#define CMP_METHODS(X)                \
  X(STORED, 0, stored, "stored")      \
  X(GENERAL, 1, lz, "general")        \
  X(AUDIO, 2, audio, "audio")
