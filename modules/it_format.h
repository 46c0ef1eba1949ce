// Where the Impulse Tracker module format keeps the fields the repair reads.
// All numbers are little-endian; offsets count from the start of the file or
// of a sample header.
#pragma once

#include <cstdint>

namespace it {

// Module header.
constexpr uint32_t kOrderCount = 32;        // 16 bits
constexpr uint32_t kInstrumentCount = 34;   // 16 bits
constexpr uint32_t kSampleCount = 36;       // 16 bits
constexpr uint32_t kPatternCount = 38;      // 16 bits
constexpr uint32_t kSpecial = 46;           // 16 bits; bit 0: a song message is attached
constexpr uint32_t kMessageLength = 54;     // 16 bits
constexpr uint32_t kMessageOffset = 56;     // 32 bits
// The order list, then three tables of 32-bit offsets: instrument headers,
// sample headers, patterns.
constexpr uint32_t kOrderList = 192;

// Sample header.
constexpr uint32_t kSampleFileName = 4;     // DOS file name, zero byte at 16
constexpr uint32_t kSampleFlags = 18;       // 8 bits
constexpr uint32_t kSampleLength = 48;      // 32 bits, in sample points
constexpr uint32_t kSampleDataOffset = 72;  // 32 bits, from the start of the file

// Sample flags.
constexpr uint8_t kSample16Bit = 0x02;
constexpr uint8_t kSampleStereo = 0x04;
constexpr uint8_t kSampleCompressed = 0x08;

// Where the offset tables lie, from the counts at the start of the header.
struct Tables {
  uint16_t orders, instruments, samples;

  uint64_t InstrumentEntry(uint32_t i) const { return kOrderList + orders + 4ull * i; }
  uint64_t SampleEntry(uint32_t i) const { return InstrumentEntry(instruments) + 4ull * i; }
  uint64_t PatternEntry(uint32_t i) const { return SampleEntry(samples) + 4ull * i; }
};

}  // namespace it
