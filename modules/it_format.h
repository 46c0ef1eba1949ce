// The Impulse Tracker module format as the installer's repair, the packager's
// sample stripper, the demo game's writer and the checks all read it: where
// the fields lie, how far a sample's data reaches, and how much of the module
// a sample file may overwrite when it is written back. All numbers are
// little-endian; offsets count from the start of the file or of a sample
// header.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <stdexcept>
#include <vector>

#include "platform/little_endian.h"

namespace it {

// Module header.
constexpr uint32_t kModuleTitle = 4;        // 26 bytes
constexpr uint32_t kRowHighlight = 30;      // 16 bits
constexpr uint32_t kOrderCount = 32;        // 16 bits
constexpr uint32_t kInstrumentCount = 34;   // 16 bits
constexpr uint32_t kSampleCount = 36;       // 16 bits
constexpr uint32_t kPatternCount = 38;      // 16 bits
constexpr uint32_t kTrackerVersion = 40;    // 16 bits
constexpr uint32_t kCompatibleVersion = 42; // 16 bits
constexpr uint32_t kModuleFlags = 44;       // 16 bits
constexpr uint32_t kSpecial = 46;           // 16 bits; bit 0: a song message is attached
constexpr uint32_t kGlobalVolume = 48;      // 8 bits each from here to the pitch wheel
constexpr uint32_t kMixingVolume = 49;
constexpr uint32_t kInitialSpeed = 50;
constexpr uint32_t kInitialTempo = 51;
constexpr uint32_t kSeparation = 52;
constexpr uint32_t kPitchWheelDepth = 53;
constexpr uint32_t kMessageLength = 54;     // 16 bits
constexpr uint32_t kMessageOffset = 56;     // 32 bits
constexpr uint32_t kChannelPan = 64;        // 64 bytes
constexpr uint32_t kChannelVolume = 128;    // 64 bytes
// The order list, then three tables of 32-bit offsets: instrument headers,
// sample headers, patterns.
constexpr uint32_t kOrderList = 192;

// Sample header, 80 bytes.
constexpr uint32_t kSampleHeaderSize = 80;
constexpr uint32_t kSampleFileName = 4;     // DOS file name, 12 bytes and a zero byte
constexpr uint32_t kSampleFileNameWidth = 12;
constexpr uint32_t kSampleGlobalVolume = 17;  // 8 bits
constexpr uint32_t kSampleFlags = 18;       // 8 bits
constexpr uint32_t kSampleVolume = 19;      // 8 bits
constexpr uint32_t kSampleTitle = 20;       // 26 bytes
constexpr uint32_t kSampleConvert = 46;     // 8 bits
constexpr uint32_t kSamplePan = 47;         // 8 bits
constexpr uint32_t kSampleLength = 48;      // 32 bits, in sample points
constexpr uint32_t kSampleLoopBegin = 52;   // 32 bits each, to the data offset
constexpr uint32_t kSampleLoopEnd = 56;
constexpr uint32_t kSampleC5Speed = 60;
constexpr uint32_t kSampleSustainBegin = 64;
constexpr uint32_t kSampleSustainEnd = 68;
constexpr uint32_t kSampleDataOffset = 72;  // from the start of the file

// Sample flags.
constexpr uint8_t kSampleHasData = 0x01;
constexpr uint8_t kSample16Bit = 0x02;
constexpr uint8_t kSampleStereo = 0x04;
constexpr uint8_t kSampleCompressed = 0x08;
constexpr uint8_t kSampleLoop = 0x10;

// A compressed sample is a run of blocks, each a 16-bit byte count and that
// many bytes; a block decodes to this many points of one channel, and each
// channel of a stereo sample has its own blocks.
constexpr uint32_t kCompressedBlockPoints8 = 0x8000;
constexpr uint32_t kCompressedBlockPoints16 = 0x4000;

// A module's fields, wherever its bytes are: in a file or in memory. Reading a
// field that does not lie wholly inside the module fails in the reader's own
// way (the repair's file raises a short read).
class FieldReader {
 public:
  virtual uint64_t ModuleSize() = 0;
  virtual uint32_t Read(uint64_t offset, unsigned width) = 0;

  // Nothing when the field does not lie wholly inside the module.
  std::optional<uint32_t> ReadInside(uint64_t offset, unsigned width) {
    if (offset + width > ModuleSize()) return std::nullopt;
    return Read(offset, width);
  }

 protected:
  ~FieldReader() = default;
};

// A module held in memory.
class ByteReader final : public FieldReader {
 public:
  explicit ByteReader(std::span<const uint8_t> bytes) : bytes_(bytes) {}
  uint64_t ModuleSize() override { return bytes_.size(); }
  uint32_t Read(uint64_t offset, unsigned width) override {
    if (offset + width > bytes_.size()) throw std::out_of_range("a module field lies past the end of the module");
    return width == 1 ? bytes_[offset] : width == 2 ? le::get16(&bytes_[offset]) : le::get32(&bytes_[offset]);
  }

 private:
  std::span<const uint8_t> bytes_;
};

// Where the offset tables lie, from the counts at the start of the header.
struct Tables {
  uint16_t orders, instruments, samples;

  uint64_t InstrumentEntry(uint32_t i) const { return kOrderList + orders + 4ull * i; }
  uint64_t SampleEntry(uint32_t i) const { return InstrumentEntry(instruments) + 4ull * i; }
  uint64_t PatternEntry(uint32_t i) const { return SampleEntry(samples) + 4ull * i; }
};

Tables ReadTables(FieldReader& module);

// The fields of one sample header that say where its data lies.
struct SampleHeader {
  uint32_t at = 0;  // offset of the header
  uint8_t flags = 0;
  int32_t length = 0;  // sample points
  uint32_t dataOffset = 0;

  // Only a sample of positive length gets its data written back.
  bool Restored() const { return length > 0; }
};

SampleHeader ReadSampleHeader(FieldReader& module, uint32_t at);
// The header the sample table names at `index`.
SampleHeader ReadSample(FieldReader& module, const Tables& tables, uint32_t index);

// length × bytes per point × channels: the data of an uncompressed sample.
uint64_t UncompressedSize(uint8_t flags, int32_t length);

// The bytes of data the sample holds at its data offset: 0 unless it has data
// and a positive length; a compressed sample's blocks are walked. Nothing when
// a block's byte count lies past the end of the module. Only the tools and the
// checks measure data: defined here, it is compiled only where they use it,
// since the installer's link keeps what an object it takes in holds, used or not.
inline std::optional<uint64_t> SampleDataSize(FieldReader& module, const SampleHeader& sample) {
  if (!(sample.flags & kSampleHasData) || !sample.Restored()) return 0;
  if (!(sample.flags & kSampleCompressed)) return UncompressedSize(sample.flags, sample.length);
  const uint64_t pointsPerBlock = sample.flags & kSample16Bit ? kCompressedBlockPoints16 : kCompressedBlockPoints8;
  const uint64_t blocks =
      (uint64_t(sample.length) + pointsPerBlock - 1) / pointsPerBlock * (sample.flags & kSampleStereo ? 2 : 1);
  uint64_t at = sample.dataOffset;
  for (uint64_t i = 0; i < blocks; ++i) {
    auto count = module.ReadInside(at, 2);
    if (!count) return std::nullopt;
    at += 2 + *count;
  }
  return at - sample.dataOffset;
}

// How many bytes at a sample's data offset a sample file may overwrite, so
// that writing it back never touches what follows the sample's own data and
// never lengthens the module. An uncompressed sample's data is exactly its
// UncompressedSize. A compressed sample's size is known only from its blocks,
// which the module may no longer carry, so it may take the module's bytes up
// to the next thing the module's tables place after it (another sample's
// data, a header, a pattern, the message) or up to the end of the file.
class SampleRoom {
 public:
  SampleRoom(FieldReader& module, const Tables& tables) : module_(module), tables_(tables) {}

  uint64_t For(const SampleHeader& sample);

 private:
  void CollectPartStarts();

  FieldReader& module_;
  Tables tables_;
  bool collected_ = false;
  std::vector<uint64_t> partStarts_;  // sorted
};

}  // namespace it
