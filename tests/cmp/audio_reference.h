// A plain decoder of the audio method written from docs/cmp-format.md alone
// (no code shared with cmp/), for the tests: it checks the real decoder's
// answers and names the format's features each file uses.
#pragma once
#include <cstdint>
#include <set>
#include <string>
#include <vector>

// "mode0".."mode3", "fixed0".."fixed4", "lpc1".."lpc12", "coef2".."coef15",
// "rice0".."rice20", "raw0".."raw24", "block6".."block13", "part4".."part9",
// "bits8", "bits16", "mono", "stereo", "suffix" (bytes after the samples).
using audio_features = std::set<std::string>;

// Expands a whole .CMP of method 2 (header included) into *out; false if
// the file is not one the format allows (the CRC-32 is not checked).
bool audio_reference_decode(const std::vector<uint8_t>& file, std::vector<uint8_t>* out, audio_features* seen);
