// The ACE writer checked through the project's own reader: every archive it
// writes must come back entry for entry, whatever filter or dictionary.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>

#include "ace/archive.h"
#include "ace/crc32.h"
#include "ace/decoder.h"
#include "pack/ace/archive_writer.h"
#include "pack/ace/filters.h"
#include "pack/ace/huffman.h"
#include "pack/demo_game.h"

namespace {

using pack::ArchiveEntry;
using pack::Bytes;

class MemorySource final : public ace::Source, public ace::Volumes {
 public:
  explicit MemorySource(const Bytes& bytes) : bytes_(bytes) {}
  long read(void* buffer, size_t size) override {
    const size_t n = std::min(size, bytes_.size() - at_);
    std::memcpy(buffer, bytes_.data() + at_, n);
    at_ += n;
    return long(n);
  }
  bool seek(uint64_t position) override {
    if (position > bytes_.size()) return false;
    at_ = size_t(position);
    return true;
  }
  ace::Source* open_volume(unsigned index) override { return index == 0 ? this : nullptr; }

 private:
  const Bytes& bytes_;
  size_t at_ = 0;
};

class Collect final : public ace::Output {
 public:
  ace::Status write(const uint8_t* data, size_t size) override {
    bytes.insert(bytes.end(), data, data + size);
    return ace::kOk;
  }
  Bytes bytes;
};

struct Unpacked {
  std::string name;
  ace::FileHeader header;
  Bytes data;
};

// Reads every entry back; fails the test on any reader error or CRC mismatch.
std::vector<Unpacked> Unpack(const Bytes& archive) {
  MemorySource source(archive);
  ace::ArchiveReader reader(source);
  std::vector<Unpacked> entries;
  EXPECT_EQ(reader.open(archive.size()), ace::kOk);
  ace::Decoder decoder;
  for (ace::Status s; (s = reader.next()) != ace::kEnd;) {
    EXPECT_EQ(s, ace::kOk);
    if (s != ace::kOk) break;
    Unpacked u{reader.entry_name(), reader.entry(), {}};
    if (!u.header.is_directory()) {
      Collect out;
      EXPECT_EQ(decoder.start(u.header), ace::kOk) << u.name;
      EXPECT_EQ(decoder.decode(reader, u.header.original_size, out), ace::kOk) << u.name;
      u.data = std::move(out.bytes);
      EXPECT_EQ(ace::crc32(u.data.data(), u.data.size()), u.header.crc32) << u.name;
    }
    entries.push_back(std::move(u));
  }
  return entries;
}

void ExpectRoundTrip(const std::vector<ArchiveEntry>& entries, const pack::ArchiveOptions& options = {}) {
  const Bytes archive = pack::WriteAceArchive(entries, options);
  const std::vector<Unpacked> back = Unpack(archive);
  ASSERT_EQ(back.size(), entries.size());
  for (size_t i = 0; i < entries.size(); ++i) {
    EXPECT_EQ(back[i].name, entries[i].name);
    EXPECT_EQ(back[i].header.is_directory(), entries[i].isFolder);
    EXPECT_EQ(back[i].header.time, entries[i].dosTime);
    EXPECT_TRUE(back[i].data == entries[i].data) << entries[i].name << ": " << back[i].data.size() << " bytes back of "
                                                 << entries[i].data.size();
  }
}

Bytes Random(size_t size, uint32_t seed, unsigned range = 256) {
  std::mt19937 rng(seed);
  Bytes b(size);
  for (uint8_t& x : b) x = uint8_t(rng() % range);
  return b;
}

Bytes Text(size_t size) {
  static const char* words[] = {"alma ", "körte ", "szilva ", "the ", "quick ", "brown ", "fox\r\n", "Mor-vik "};
  std::mt19937 rng(7);
  std::string s;
  while (s.size() < size) s += words[rng() % 8];
  s.resize(size);
  return Bytes(s.begin(), s.end());
}

// A waveform with noise: what DELTA is for.
Bytes Wave(size_t points, unsigned width) {
  std::mt19937 rng(3);
  Bytes b;
  double phase = 0;
  for (size_t i = 0; i < points; ++i) {
    phase += 0.013 + 0.00001 * double(i % 1000);
    const int v = int(std::sin(phase) * 100 * (width == 2 ? 250 : 1)) + int(rng() % 5);
    b.push_back(uint8_t(v));
    if (width == 2) b.push_back(uint8_t(v >> 8));
  }
  return b;
}

ArchiveEntry File(std::string name, Bytes data, uint32_t time = 0x5A6B1234) {
  ArchiveEntry e;
  e.name = std::move(name);
  e.data = std::move(data);
  e.dosTime = time;
  return e;
}

ArchiveEntry Folder(std::string name) {
  ArchiveEntry e;
  e.name = std::move(name);
  e.isFolder = true;
  e.attributes = pack::kAttrDirectory;
  return e;
}

TEST(PackAce, WidthsAreLimited) {
  std::vector<uint32_t> freqs(284);
  for (size_t i = 0; i < freqs.size(); ++i) freqs[i] = uint32_t(1) << (i % 24);  // very skewed
  const std::vector<uint8_t> widths = pack::CodeWidths(freqs, 11);
  double kraft = 0;
  for (uint8_t w : widths) {
    ASSERT_GE(w, 1);
    ASSERT_LE(w, 11);
    kraft += std::ldexp(1.0, -w);
  }
  EXPECT_LE(kraft, 1.0);
}

TEST(PackAce, MixedEntriesComeBack) {
  ExpectRoundTrip({Folder("Musics"), Folder("Themes"), Folder("Themes\\Egypt"), File("empty.txt", {}),
                   File("one.bin", {42}), File("Musics\\text.txt", Text(50000)), File("random.bin", Random(70000, 1)),
                   File("Themes\\Egypt\\again.txt", Text(30000)), File("zeros.bin", Bytes(300000, 0)),
                   File("small.bin", Random(3000, 2, 4))});
}

TEST(PackAce, EveryDictionarySizeComesBack) {
  EXPECT_EQ(pack::DictionaryBits(0), 10u);
  EXPECT_EQ(pack::DictionaryBits(1025), 11u);
  EXPECT_EQ(pack::DictionaryBits(1u << 20), 20u);
  EXPECT_EQ(pack::DictionaryBits(100u << 20), 22u);
  // Repeats further back than the smaller dictionaries reach.
  Bytes data = Random(20000, 5);
  const Bytes copy = data;
  data.resize(150000, 'x');
  data.insert(data.end(), copy.begin(), copy.end());
  for (unsigned bits : {10u, 12u, 15u, 17u, 18u}) {
    pack::ArchiveOptions options;
    options.filters = false;
    options.dictionaryBits = bits;
    ExpectRoundTrip({File("a.bin", data), File("b.bin", Text(4000)), File("c.bin", copy)}, options);
  }
}

TEST(PackAce, DeltaComesBack) {
  for (unsigned width : {1u, 2u}) {
    const Bytes wave = Wave(200000, width);  // more than one DELTA block
    const pack::Filtered f = pack::ChooseFilter(wave);
    EXPECT_NE(f.name, "");
    pack::ArchiveOptions noMedia;  // SOUND would win on a wave otherwise
    noMedia.media = false;
    std::vector<pack::EntryReport> report;
    pack::WriteAceArchive({File("w.raw", wave)}, noMedia, &report);
    EXPECT_EQ(report[0].filter, f.name);
    ExpectRoundTrip({File("before.txt", Text(1000)), File("w.raw", wave), File("after.txt", Text(2000))}, noMedia);
  }
  // Any distance, blocks that do not divide by it, the last one short.
  for (unsigned distance : {1u, 3u, 4u, 7u, 255u}) {
    pack::ArchiveOptions options;
    options.chooseFilter = [&](const Bytes& data) { return pack::DeltaFilter(data, distance); };
    ExpectRoundTrip({File("a.raw", Wave(pack::kMaxDeltaBlock + 1001, 1)), File("b.raw", Random(999, distance))}, options);
  }
}

TEST(PackAce, SoundComesBack) {
  // Every sample format, more than one block, a 16-bit block ending in half a sample.
  for (unsigned channels : {1u, 2u, 4u}) {
    for (bool is16Bit : {false, true}) {
      pack::ArchiveOptions options;
      options.chooseFilter = [&](const Bytes& data) { return pack::SoundFilter(data, channels, is16Bit); };
      ExpectRoundTrip({File("a.txt", Text(500)), File("w.raw", Wave(pack::kMaxDeltaBlock / 2 + 3001, 2)),
                       File("n.raw", Random(333, channels))},
                      options);
    }
  }
  // On recorded-like audio it beats plain LZ77 clearly.
  const Bytes wave = Wave(100000, 2);
  std::vector<pack::EntryReport> plain, sound;
  pack::ArchiveOptions options;
  options.filters = false;
  pack::WriteAceArchive({File("w.raw", wave)}, options, &plain);
  options.filters = true;
  options.chooseFilter = [](const Bytes& data) { return pack::SoundFilter(data, 1, true); };
  pack::WriteAceArchive({File("w.raw", wave)}, options, &sound);
  EXPECT_LT(sound[0].packed * 10, plain[0].packed * 8);
}

// An uncompressed BMP: smooth colours with a little noise.
Bytes Bitmap(uint32_t width, uint32_t height, unsigned bits) {
  const uint32_t row = (width * bits + 31) / 32 * 4;
  Bytes b = {'B', 'M'};
  pack::Put32(b, 54 + row * height);
  pack::Put32(b, 0);
  pack::Put32(b, 54);
  pack::Put32(b, 40);
  pack::Put32(b, width);
  pack::Put32(b, height);
  pack::Put16(b, 1);
  pack::Put16(b, bits);
  b.resize(54, 0);
  std::mt19937 rng(5);
  for (uint32_t y = 0; y < height; ++y)
    for (uint32_t x = 0; x < row; ++x) b.push_back(uint8_t(x / 3 + y * (x % 3 + 1) + rng() % 4));
  return b;
}

TEST(PackAce, PicComesBackAndPays) {
  pack::ArchiveOptions options;
  options.media = true;
  for (unsigned bits : {8u, 24u}) {
    const Bytes bmp = Bitmap(301, 200, bits);
    std::vector<pack::EntryReport> report;
    pack::WriteAceArchive({File("p.bmp", bmp)}, options, &report);
    EXPECT_EQ(report[0].filter, "pic/" + std::to_string(bits / 8));
    ExpectRoundTrip({File("a.txt", Text(700)), File("p.bmp", bmp), File("b.txt", Text(900))}, options);
  }
}

// x86-like code: calls (E8) and jumps (E9) to a few targets among other bytes.
Bytes Program(size_t size) {
  std::mt19937 rng(11);
  Bytes b = {'M', 'Z'};
  const uint32_t targets[] = {0x1000, 0x2345, 0x8000, 0x10200};
  while (b.size() < size) {
    const unsigned kind = rng() % 4;
    const uint32_t relative = targets[rng() % 4] - uint32_t(b.size());
    if (kind == 0) b.push_back(0xE8), pack::Put32(b, relative);
    else if (kind == 1) b.push_back(0xE9), pack::Put32(b, relative);
    else b.push_back(uint8_t(0x50 + rng() % 8));
  }
  b.resize(size);
  b[size - 3] = 0xE8;  // a call cut off by the end stays as it is
  return b;
}

TEST(PackAce, ExeComesBackAndPays) {
  const Bytes program = Program(60000);
  const pack::Filtered chosen = pack::ChooseFilter(program);
  EXPECT_EQ(chosen.name.substr(0, 3), "exe");
  for (bool withE9 : {false, true}) {
    pack::ArchiveOptions options;
    options.chooseFilter = [&](const Bytes& data) { return pack::ExeFilter(data, withE9); };
    // Positions count from each entry's start, not the solid stream's.
    ExpectRoundTrip({File("a.txt", Text(777)), File("b.exe", program), File("c.exe", Program(5001))}, options);
  }
}

}  // namespace

// Long SOUND blocks between texts, under dictionaries larger than the reader's
// window has grown to: the text after them still finds its matches.
TEST(PackAce, SoundAmidTextKeepsTheDictionary) {
  for (unsigned bits : {18u, 19u, 20u, 22u}) {
    pack::ArchiveOptions options;
    options.dictionaryBits = bits;
    options.chooseFilter = [](const Bytes& data) {
      return data.size() > 100000 ? pack::SoundFilter(data, 1, true) : pack::ChooseFilter(data);
    };
    ExpectRoundTrip({File("before.txt", Text(1000)), File("w.raw", Wave(200000, 2)), File("after.txt", Text(2000))}, options);
    options.chooseFilter = nullptr;
    options.media = true;
    ExpectRoundTrip({File("before.txt", Text(1000)), File("w.raw", Wave(300000, 2)), File("after.txt", Text(2000))}, options);
  }
}
