// Reads where an Impulse Tracker module keeps each sample's header and data,
// from the module's bytes in memory. The repair itself reads its fields
// through the file calls; this view serves the tools and checks that take
// sample data out of modules or compare it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "modules/it_format.h"

namespace it {

struct SampleEntry {
  uint32_t header = 0;       // offset of the sample header
  std::string name;          // DOS file name, up to its zero byte
  uint8_t flags = 0;
  int32_t length = 0;        // sample points; no data unless positive
  uint32_t dataOffset = 0;
  uint64_t dataSize = 0;     // bytes of data at dataOffset
};

// Little-endian fields; nothing when the field does not lie inside `bytes`.
inline std::optional<uint32_t> FieldAt(const std::vector<uint8_t>& bytes, uint64_t offset, int width) {
  if (offset + width > bytes.size()) return std::nullopt;
  uint32_t value = 0;
  for (int i = width - 1; i >= 0; --i) value = value << 8 | bytes[offset + i];
  return value;
}

// A compressed sample is a run of blocks, each a 16-bit byte count and that
// many bytes; a block holds up to 0x8000 bytes of decoded data (0x8000 points
// at 8 bits, 0x4000 at 16), and each channel of a stereo sample has its own
// blocks. Nothing when the blocks run past the end of `bytes`.
inline std::optional<uint64_t> CompressedDataSize(const std::vector<uint8_t>& bytes, const SampleEntry& s) {
  uint64_t pointsPerBlock = s.flags & kSample16Bit ? 0x4000 : 0x8000;
  uint64_t blocks = (uint64_t(s.length) + pointsPerBlock - 1) / pointsPerBlock * (s.flags & kSampleStereo ? 2 : 1);
  uint64_t at = s.dataOffset;
  for (uint64_t i = 0; i < blocks; ++i) {
    auto count = FieldAt(bytes, at, 2);
    if (!count) return std::nullopt;
    at += 2 + *count;
  }
  if (at > bytes.size()) return std::nullopt;
  return at - s.dataOffset;
}

// The module's samples in table order, or nothing when a table or header
// lies outside `bytes` or a sample's data runs past its end.
inline std::optional<std::vector<SampleEntry>> ReadSampleTable(const std::vector<uint8_t>& bytes) {
  auto orders = FieldAt(bytes, kOrderCount, 2), instruments = FieldAt(bytes, kInstrumentCount, 2),
       samples = FieldAt(bytes, kSampleCount, 2);
  if (!orders || !instruments || !samples) return std::nullopt;
  Tables tables{uint16_t(*orders), uint16_t(*instruments), uint16_t(*samples)};
  std::vector<SampleEntry> entries;
  for (uint32_t i = 0; i < tables.samples; ++i) {
    SampleEntry s;
    auto header = FieldAt(bytes, tables.SampleEntry(i), 4);
    if (!header || uint64_t(*header) + 80 > bytes.size()) return std::nullopt;
    s.header = *header;
    for (uint64_t at = s.header + kSampleFileName; at < s.header + 17 && bytes[at]; ++at) s.name += char(bytes[at]);
    s.flags = bytes[s.header + kSampleFlags];
    s.length = int32_t(*FieldAt(bytes, s.header + kSampleLength, 4));
    s.dataOffset = *FieldAt(bytes, s.header + kSampleDataOffset, 4);
    if (s.length > 0) {
      if (s.flags & kSampleCompressed) {
        auto size = CompressedDataSize(bytes, s);
        if (!size) return std::nullopt;
        s.dataSize = *size;
      } else {
        s.dataSize = uint64_t(s.length) * (s.flags & kSample16Bit ? 2 : 1) * (s.flags & kSampleStereo ? 2 : 1);
        if (s.dataOffset + s.dataSize > bytes.size()) return std::nullopt;
      }
    }
    entries.push_back(s);
  }
  return entries;
}

}  // namespace it
