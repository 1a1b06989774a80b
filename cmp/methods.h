// The .CMP methods, one row each: X(NAME, number, function suffix, name the
// packer takes and prints, window), window being 1 for a decoder that
// copies from its past output (the window of cmp/window.h, which EXPLODE
// then asks DOS for) and 0 for one that hands its bytes on as it makes
// them. The format's method enum, the decoder's tables (cmp_decode_<suffix>,
// the window each needs), the encoder's table (cmp_encode_<suffix>),
// cmppack's names and the tests' loops are all made from this one list. A
// new method is then a row here, its decoder and encoder files (decode_X.cpp
// with its cmp_decode_X, encode_X.cpp with its cmp_encode_X), its state as
// a member of method_state in decode_stream.h if it keeps one, and the two
// files in cmp/CMakeLists.txt. Rows are in number order
// from 0 with no gap (the tables are indexed by the number; decode.cpp and
// encode.cpp check it at compile time). Used by EXPLODE.EXE and the host.
#pragma once

#define CMP_METHODS(X)              \
  X(STORED, 0, stored, "stored", 0) \
  X(GENERAL, 1, lz, "general", 1)   \
  X(AUDIO, 2, audio, "audio", 0)
