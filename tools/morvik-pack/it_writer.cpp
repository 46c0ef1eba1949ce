/*
 * Builds a complete .it file in memory. WriteItModule lays out the module header and order list,
 * reserves zeroed space for the offset tables and sample headers, then appends patterns and sample
 * data, filling in each offset once the part it points to has its place. ModuleHeaderBytes,
 * SampleHeaderBytes and PackPattern each return one finished block and share no state. Values are
 * written as given, so the caller must keep to the ranges stated beside the struct fields.
 */
#include "tools/morvik-pack/it_writer.h"

#include <algorithm>

#include "modules/it_format.h"
#include "platform/little_endian.h"

namespace pack {
namespace {

constexpr uint16_t kTrackerVersion = 0x0214, kCompatibleVersion = 0x0200;
constexpr uint16_t kFlagStereo = 1, kFlagLinearSlides = 8;
constexpr uint8_t kConvertSigned = 1;
constexpr uint8_t kOrderEnd = 255;

ace::Bytes ModuleHeaderBytes(const ItModule& m, size_t orderCount) {
  // The header ends where the order list starts, so WriteItModule can append the orders directly
  // behind it.
  ace::Bytes h(it::kOrderList, 0);
  ace::set_text(h, 0, "IMPM", 4);
  ace::set_text(h, it::kModuleTitle, m.title, 26);
  le::put16(&h[it::kRowHighlight], 0x1004);  // beats of 4, bars of 16
  le::put16(&h[it::kOrderCount], uint16_t(orderCount));
  le::put16(&h[it::kInstrumentCount], 0);
  le::put16(&h[it::kSampleCount], uint16_t(m.samples.size()));
  le::put16(&h[it::kPatternCount], uint16_t(m.patterns.size()));
  le::put16(&h[it::kTrackerVersion], kTrackerVersion);
  le::put16(&h[it::kCompatibleVersion], kCompatibleVersion);
  le::put16(&h[it::kModuleFlags], kFlagStereo | kFlagLinearSlides);
  le::put16(&h[it::kSpecial], 0);  // no message: its length and offset stay zero
  h[it::kGlobalVolume] = 128;
  h[it::kMixingVolume] = 48;
  h[it::kInitialSpeed] = m.speed;
  h[it::kInitialTempo] = m.tempo;
  h[it::kSeparation] = 128;
  h[it::kPitchWheelDepth] = 0;
  for (int ch = 0; ch < 64; ++ch) {
    // The | binds tighter than ?:, so channels 0 to 7 alternate between pan 20 and 44 and the rest
    // get 160, centre with the off bit. Cells meant to be heard belong in the first eight
    // channels.
    h[it::kChannelPan + ch] = ch < 8 ? (ch % 2 ? 44 : 20) : 32 | 128;  // unused channels off
    h[it::kChannelVolume + ch] = 64;
  }
  return h;
}

ace::Bytes SampleHeaderBytes(const ItSample& s, uint32_t dataOffset) {
  ace::Bytes h(it::kSampleHeaderSize, 0);
  ace::set_text(h, 0, "IMPS", 4);
  ace::set_text(h, it::kSampleFileName, s.dosName, it::kSampleFileNameWidth);
  h[it::kSampleGlobalVolume] = 64;
  h[it::kSampleFlags] = it::kSampleHasData | (s.is16Bit ? it::kSample16Bit : 0) | (s.loop ? it::kSampleLoop : 0);
  h[it::kSampleVolume] = s.volume;
  ace::set_text(h, it::kSampleTitle, s.title, 26);
  h[it::kSampleConvert] = kConvertSigned;
  h[it::kSamplePan] = 32;  // default pan, not used
  // Length and loop bounds count sample points, not bytes: 1000 bytes of 16-bit data give 500.
  le::put32(&h[it::kSampleLength], s.Points());
  le::put32(&h[it::kSampleLoopBegin], s.loop ? s.loopBegin : 0);
  le::put32(&h[it::kSampleLoopEnd], s.loop ? s.loopEnd : 0);
  le::put32(&h[it::kSampleC5Speed], s.c5Speed);
  le::put32(&h[it::kSampleDataOffset], dataOffset);  // no sustain loop, no vibrato
  return h;
}

// Packed pattern data: every cell written with a full mask, rows ended by 0.
ace::Bytes PackPattern(const ItPattern& p) {
  // Sorting a copy lets one forward pass meet the cells row by row. Cells at or beyond p.rows are
  // never reached and so are left out.
  std::vector<ItCell> cells = p.cells;
  std::stable_sort(cells.begin(), cells.end(), [](const ItCell& a, const ItCell& b) {
    return a.row != b.row ? a.row < b.row : a.channel < b.channel;
  });
  ace::Bytes out;
  size_t next = 0;
  for (unsigned row = 0; row < p.rows; ++row) {
    for (; next < cells.size() && cells[next].row == row; ++next) {
      const ItCell& c = cells[next];
      uint8_t mask = (c.note != ItCell::kNoNote ? 1 : 0) | (c.sample ? 2 : 0) |
                     (c.volume != ItCell::kNoVolume ? 4 : 0) | (c.command ? 8 : 0);
      if (!mask) continue;
      // The channel is stored from 1, and bit 7 announces that a mask byte follows. Note 60 with
      // sample 1 on channel 0 becomes 81 03 3C 01 in hex.
      out.push_back(uint8_t((c.channel + 1) | 0x80));
      out.push_back(mask);
      if (mask & 1) out.push_back(uint8_t(c.note));
      if (mask & 2) out.push_back(c.sample);
      if (mask & 4) out.push_back(c.volume);
      if (mask & 8) {
        out.push_back(c.command);
        out.push_back(c.param);
      }
    }
    out.push_back(0);
  }
  return out;
}

}  // namespace

ace::Bytes WriteItModule(const ItModule& m) {
  // The extra order is the end marker pushed below; without counting it, the table offsets would
  // be one byte off.
  const it::Tables tables{uint16_t(m.orders.size() + 1), 0, uint16_t(m.samples.size())};
  ace::Bytes out = ModuleHeaderBytes(m, tables.orders);
  out.insert(out.end(), m.orders.begin(), m.orders.end());
  out.push_back(kOrderEnd);

  out.resize(tables.PatternEntry(uint32_t(m.patterns.size())));
  const size_t sampleHeaders = out.size();
  out.resize(sampleHeaders + it::kSampleHeaderSize * m.samples.size());

  for (uint32_t i = 0; i < m.patterns.size(); ++i) {
    // The current end of the output is where this pattern's 8-byte header starts. The packed
    // length written next leaves that header out.
    le::put32(&out[tables.PatternEntry(i)], uint32_t(out.size()));
    ace::Bytes packed = PackPattern(m.patterns[i]);
    le::append16(out, uint32_t(packed.size()));
    le::append16(out, m.patterns[i].rows);
    le::append32(out, 0);
    out.insert(out.end(), packed.begin(), packed.end());
  }

  for (uint32_t i = 0; i < m.samples.size(); ++i) {
    // The header is built before the data is appended, so the output's size at this point is the
    // data offset.
    const ace::Bytes header = SampleHeaderBytes(m.samples[i], uint32_t(out.size()));
    const size_t at = sampleHeaders + it::kSampleHeaderSize * i;
    std::copy(header.begin(), header.end(), out.begin() + at);
    le::put32(&out[tables.SampleEntry(i)], uint32_t(at));
    out.insert(out.end(), m.samples[i].data.begin(), m.samples[i].data.end());
  }
  return out;
}

}  // namespace pack
