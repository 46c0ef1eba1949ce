// A small Impulse Tracker module writer: sample-mode songs (no instruments)
// with uncompressed signed 8- or 16-bit mono samples.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "ace/encode/bytes.h"

namespace pack {

struct ItSample {
  std::string dosName;  // at most 12 characters
  std::string title;    // at most 25 characters
  bool is16Bit = false;
  ace::Bytes data;           // signed little-endian sample points
  uint32_t c5Speed = 8363;
  bool loop = false;
  uint32_t loopBegin = 0, loopEnd = 0;  // in sample points
  uint8_t volume = 64;

  uint32_t Points() const { return uint32_t(is16Bit ? data.size() / 2 : data.size()); }
};

// One cell of a pattern; absent fields are the "nothing" values below.
struct ItCell {
  static constexpr int kNoNote = -1, kNoteOff = 255;
  static constexpr uint8_t kNoVolume = 0xFF;
  uint8_t row = 0, channel = 0;
  int note = kNoNote;  // 0..119 (C-5 = 60) or kNoteOff
  uint8_t sample = 0;      // 1-based, 0 = none
  uint8_t volume = kNoVolume;  // 0..64
  uint8_t command = 0, param = 0;  // command letter - 'A' + 1, 0 = none
};

struct ItPattern {
  uint16_t rows = 64;
  std::vector<ItCell> cells;  // any order; written row by row
};

struct ItModule {
  std::string title;
  uint8_t speed = 6, tempo = 125;
  std::vector<uint8_t> orders;  // pattern numbers
  std::vector<ItPattern> patterns;
  std::vector<ItSample> samples;
};

// The module as an .it file: header, orders, offset tables, sample headers,
// patterns, then every sample's data.
ace::Bytes WriteItModule(const ItModule& module);

}  // namespace pack
