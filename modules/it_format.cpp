/*
 * Reads an Impulse Tracker module's table counts and sample headers through a FieldReader, and
 * works out how many bytes may be written at a sample's data offset. The counts from ReadTables
 * place the offset tables, which lead to the sample headers. SampleRoom walks those tables once to
 * gather where parts start, then measures a compressed sample up to the next start.
 */
#include "modules/it_format.h"

#include <algorithm>

namespace it {

Tables ReadTables(FieldReader& module) {
  Tables tables{};
  tables.orders = uint16_t(module.Read(kOrderCount, 2));
  tables.instruments = uint16_t(module.Read(kInstrumentCount, 2));
  tables.samples = uint16_t(module.Read(kSampleCount, 2));
  return tables;
}

SampleHeader ReadSampleHeader(FieldReader& module, uint32_t at) {
  SampleHeader sample;
  sample.at = at;
  sample.dataOffset = module.Read(uint64_t{at} + kSampleDataOffset, 4);
  sample.length = int32_t(module.Read(uint64_t{at} + kSampleLength, 4));
  sample.flags = uint8_t(module.Read(uint64_t{at} + kSampleFlags, 1));
  return sample;
}

SampleHeader ReadSample(FieldReader& module, const Tables& tables, uint32_t index) {
  return ReadSampleHeader(module, module.Read(tables.SampleEntry(index), 4));
}

uint64_t UncompressedSize(uint8_t flags, int32_t length) {
  // 1000 points in 16-bit stereo give 1000 * 2 * 2 = 4000 bytes. A negative length becomes a huge
  // unsigned value, which SampleRoom::For cuts to the module's end.
  return uint64_t(length) * (flags & kSample16Bit ? 2 : 1) * (flags & kSampleStereo ? 2 : 1);
}

uint64_t SampleRoom::For(const SampleHeader& sample) {
  const uint64_t size = module_.ModuleSize();
  if (sample.dataOffset >= size) return 0;
  const uint64_t toEnd = size - sample.dataOffset;
  if (!(sample.flags & kSampleCompressed)) return std::min(UncompressedSize(sample.flags, sample.length), toEnd);
  CollectPartStarts();
  // Looks for a start strictly beyond the sample's own, so samples sharing an offset do not cut
  // each other to 0: with starts 500, 500 and 900, a sample at 500 gets 400.
  auto next = std::upper_bound(partStarts_.begin(), partStarts_.end(), uint64_t{sample.dataOffset});
  return next == partStarts_.end() ? toEnd : *next - sample.dataOffset;
}

// Fields that lie outside the module place nothing.
void SampleRoom::CollectPartStarts() {
  if (collected_) return;
  collected_ = true;
  auto add = [this](std::optional<uint32_t> offset) {
    if (offset && *offset != 0 && *offset < module_.ModuleSize()) partStarts_.push_back(*offset);
  };
  for (uint32_t i = 0; i < tables_.instruments; ++i) add(module_.ReadInside(tables_.InstrumentEntry(i), 4));
  for (uint32_t i = 0; i < tables_.samples; ++i) {
    auto header = module_.ReadInside(tables_.SampleEntry(i), 4);
    if (!header) continue;
    add(header);
    auto length = module_.ReadInside(uint64_t{*header} + kSampleLength, 4);
    // Without a positive length the data offset places nothing, though the header above still
    // counts.
    if (length && int32_t(*length) > 0) add(module_.ReadInside(uint64_t{*header} + kSampleDataOffset, 4));
  }
  const uint32_t patterns = module_.ReadInside(kPatternCount, 2).value_or(0);
  for (uint32_t i = 0; i < patterns; ++i) add(module_.ReadInside(tables_.PatternEntry(i), 4));
  const uint32_t special = module_.ReadInside(kSpecial, 2).value_or(0);
  if ((special & 1) && module_.ReadInside(kMessageLength, 2).value_or(0) > 0) add(module_.ReadInside(kMessageOffset, 4));
  std::sort(partStarts_.begin(), partStarts_.end());
}

}  // namespace it
