/*
 * Serialises an ItModule into the bytes of an Impulse Tracker file. WriteItModule writes the
 * header and orders, reserves the two offset tables and the sample headers, then appends the
 * patterns and after them the sample data, filling in each reserved slot once its offset is known.
 * PackPattern encodes one pattern, and PutHeader and PutSampleHeader write fixed layouts whose
 * field order and widths must not change.
 */
#include "pack/it_writer.h"

#include <algorithm>

namespace pack {
namespace {

constexpr size_t kHeaderSize = 0xC0;
constexpr size_t kSampleHeaderSize = 80;
constexpr uint16_t kTrackerVersion = 0x0214, kCompatibleVersion = 0x0200;
constexpr uint16_t kFlagStereo = 1, kFlagLinearSlides = 8;
constexpr uint8_t kSampleHasData = 1, kSample16Bit = 2, kSampleLoop = 16;
constexpr uint8_t kConvertSigned = 1;
constexpr uint8_t kOrderEnd = 255;

// The order count includes the end marker that WriteItModule appends, so it is one more than
// m.orders holds.
void PutHeader(Bytes& out, const ItModule& m, size_t orderCount) {
  PutText(out, "IMPM");
  PutField(out, m.title, 26);
  Put16(out, 0x1004);  // pattern row highlight: beats of 4, bars of 16
  Put16(out, uint32_t(orderCount));
  Put16(out, 0);  // instruments
  Put16(out, uint32_t(m.samples.size()));
  Put16(out, uint32_t(m.patterns.size()));
  Put16(out, kTrackerVersion);
  Put16(out, kCompatibleVersion);
  Put16(out, kFlagStereo | kFlagLinearSlides);
  Put16(out, 0);  // special: no message
  Put8(out, 128);  // global volume
  Put8(out, 48);   // mixing volume
  Put8(out, m.speed);
  Put8(out, m.tempo);
  Put8(out, 128);  // stereo separation
  Put8(out, 0);    // pitch wheel depth
  Put16(out, 0);   // message length
  Put32(out, 0);   // message offset
  Put32(out, 0);   // reserved
  // Channels 0 to 7 alternate between left (20) and right (44) of the centre at 32. Adding 128
  // switches a channel off, so cells on channel 8 or above would not sound.
  for (int ch = 0; ch < 64; ++ch) Put8(out, ch < 8 ? (ch % 2 ? 44 : 20) : 32 | 128);  // pan; unused channels off
  for (int ch = 0; ch < 64; ++ch) Put8(out, 64);
}

// The fields must add up to kSampleHeaderSize, 80 bytes: the result is copied into a slot of that
// size, and a longer one would run into what follows.
void PutSampleHeader(Bytes& out, const ItSample& s, uint32_t dataOffset) {
  PutText(out, "IMPS");
  PutField(out, s.dosName, 12);
  Put8(out, 0);
  Put8(out, 64);  // global volume
  Put8(out, kSampleHasData | (s.is16Bit ? kSample16Bit : 0) | (s.loop ? kSampleLoop : 0));
  Put8(out, s.volume);
  PutField(out, s.title, 26);
  Put8(out, kConvertSigned);
  Put8(out, 32);  // default pan, not used
  Put32(out, s.Points());
  Put32(out, s.loop ? s.loopBegin : 0);
  Put32(out, s.loop ? s.loopEnd : 0);
  Put32(out, s.c5Speed);
  Put32(out, 0);  // sustain loop
  Put32(out, 0);
  Put32(out, dataOffset);
  Put32(out, 0);  // vibrato
}

// Packed pattern data: every cell written with a full mask, rows ended by 0.
Bytes PackPattern(const ItPattern& p) {
  std::vector<ItCell> cells = p.cells;
  // The loop below only moves forward through the cells, so they must be in row order. Cells at or
  // beyond p.rows are left out.
  std::stable_sort(cells.begin(), cells.end(), [](const ItCell& a, const ItCell& b) {
    return a.row != b.row ? a.row < b.row : a.channel < b.channel;
  });
  Bytes out;
  size_t next = 0;
  for (unsigned row = 0; row < p.rows; ++row) {
    for (; next < cells.size() && cells[next].row == row; ++next) {
      const ItCell& c = cells[next];
      uint8_t mask = (c.note != ItCell::kNoNote ? 1 : 0) | (c.sample ? 2 : 0) |
                     (c.volume != ItCell::kNoVolume ? 4 : 0) | (c.command ? 8 : 0);
      if (!mask) continue;
      // Channels are stored from 1 because a zero byte ends the row; the top bit announces a mask
      // byte. Note 60 with sample 1 on channel 0, and nothing else, becomes 0x81 0x03 60 1.
      Put8(out, (c.channel + 1) | 0x80);
      Put8(out, mask);
      if (mask & 1) Put8(out, uint32_t(c.note));
      if (mask & 2) Put8(out, c.sample);
      if (mask & 4) Put8(out, c.volume);
      if (mask & 8) {
        Put8(out, c.command);
        Put8(out, c.param);
      }
    }
    // Written for empty rows too, so the reader can count rows.
    Put8(out, 0);
  }
  return out;
}

}  // namespace

Bytes WriteItModule(const ItModule& m) {
  const size_t orderCount = m.orders.size() + 1;
  Bytes out;
  PutHeader(out, m, orderCount);
  for (uint8_t o : m.orders) Put8(out, o);
  Put8(out, kOrderEnd);

  // With 3 orders, 2 samples and 1 pattern, the sample table is at 196, the pattern table at 204,
  // the sample headers at 208 and the first pattern at 368.
  const size_t sampleTable = out.size();
  const size_t patternTable = sampleTable + 4 * m.samples.size();
  out.resize(patternTable + 4 * m.patterns.size());

  const size_t sampleHeaders = out.size();
  out.resize(sampleHeaders + kSampleHeaderSize * m.samples.size());

  for (size_t i = 0; i < m.patterns.size(); ++i) {
    Set32(out, patternTable + 4 * i, uint32_t(out.size()));
    Bytes packed = PackPattern(m.patterns[i]);
    // The size leaves out the 8 bytes of this pattern header, while the offset just stored points
    // at its start.
    Put16(out, uint32_t(packed.size()));
    Put16(out, m.patterns[i].rows);
    Put32(out, 0);
    out.insert(out.end(), packed.begin(), packed.end());
  }

  for (size_t i = 0; i < m.samples.size(); ++i) {
    Bytes header;
    // The current end of the buffer is where this sample's data will go, so the header must be
    // built before the data is appended.
    PutSampleHeader(header, m.samples[i], uint32_t(out.size()));
    const size_t at = sampleHeaders + kSampleHeaderSize * i;
    std::copy(header.begin(), header.end(), out.begin() + at);
    Set32(out, sampleTable + 4 * i, uint32_t(at));
    out.insert(out.end(), m.samples[i].data.begin(), m.samples[i].data.end());
  }
  return out;
}

}  // namespace pack
