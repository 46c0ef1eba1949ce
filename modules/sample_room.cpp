/*
 * Works out the room at a sample's data offset in one of two ways: from the sample's own length
 * and flags when it is uncompressed, or from the nearest later start in a sorted list gathered
 * from the module's tables. That list is built on first need and kept. Both ways move the file
 * position of the shared module, so callers must seek again before they read or write.
 */
#include "modules/sample_room.h"

#include <algorithm>

uint64_t SampleRoom::For(uint32_t headerOffset, uint32_t dataOffset, int32_t length) {
  if (dataOffset >= moduleSize_) return 0;
  uint64_t toEnd = moduleSize_ - dataOffset;
  module_.Seek(uint64_t{headerOffset} + it::kSampleFlags);
  uint8_t flags = module_.ReadU8();
  if (!(flags & it::kSampleCompressed)) {
    // length must be positive here; 1000 points of 16-bit stereo give 1000 × 2 × 2 = 4000 bytes.
    uint64_t bytes = static_cast<uint64_t>(length) * (flags & it::kSample16Bit ? 2 : 1) *
                     (flags & it::kSampleStereo ? 2 : 1);
    return std::min(bytes, toEnd);
  }
  CollectBoundaries();
  // The sample's own start is normally in the list, so the search is for a strictly greater one:
  // with starts 500, 500 and 900, data at 500 gets 400 bytes.
  auto next = std::upper_bound(boundaries_.begin(), boundaries_.end(), uint64_t{dataOffset});
  return next == boundaries_.end() ? toEnd : *next - dataOffset;
}

bool SampleRoom::ReadU32At(uint64_t offset, uint32_t& value) {
  if (offset + 4 > moduleSize_) return false;
  module_.Seek(offset);
  value = module_.ReadU32();
  return true;
}

bool SampleRoom::ReadU16At(uint64_t offset, uint16_t& value) {
  if (offset + 2 > moduleSize_) return false;
  module_.Seek(offset);
  value = module_.ReadU16();
  return true;
}

void SampleRoom::CollectBoundaries() {
  if (collected_) return;
  collected_ = true;
  auto add = [this](uint64_t offset) {
    if (offset != 0 && offset < moduleSize_) boundaries_.push_back(offset);
  };
  uint32_t offset;
  for (uint32_t i = 0; i < tables_.instruments; ++i) {
    if (ReadU32At(tables_.InstrumentEntry(i), offset)) add(offset);
  }
  for (uint32_t i = 0; i < tables_.samples; ++i) {
    uint32_t header, data, length;
    if (!ReadU32At(tables_.SampleEntry(i), header)) continue;
    add(header);
    // A sample without points has no data, so its data offset must not cut another sample's room
    // short.
    if (ReadU32At(uint64_t{header} + it::kSampleLength, length) &&
        static_cast<int32_t>(length) > 0 &&
        ReadU32At(uint64_t{header} + it::kSampleDataOffset, data)) {
      add(data);
    }
  }
  uint16_t patterns = 0, special = 0, messageLength = 0;
  ReadU16At(it::kPatternCount, patterns);
  for (uint32_t i = 0; i < patterns; ++i) {
    if (ReadU32At(tables_.PatternEntry(i), offset)) add(offset);
  }
  if (ReadU16At(it::kSpecial, special) && (special & 1) &&
      ReadU16At(it::kMessageLength, messageLength) && messageLength > 0 &&
      ReadU32At(it::kMessageOffset, offset)) {
    add(offset);
  }
  std::sort(boundaries_.begin(), boundaries_.end());
}
