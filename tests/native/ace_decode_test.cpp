// The decoder over real archives (every entry must come back exactly) and over
// streams of our own that reach the corners: modes, flush boundaries, solid
// entries, and damaged input.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <string>

#include "ace/decode/archive.h"
#include "ace/format/crc32.h"
#include "ace/decode/decoder.h"
#include "ace/decode/filters.h"
#include "tests/native/ace_fixture.h"

namespace fs = std::filesystem;
using namespace ace_fixture;

namespace {

const fs::path kCorpus = fs::path(MORVIK_CORPUS_DIR) / "ace";

Bytes read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), {});
}

// An archive in memory; volume n is volumes[n].
class MemoryVolumes final : public ace::Volumes {
  class Memory final : public ace::Source {
   public:
    const Bytes* data = nullptr;
    size_t at = 0;
    long read(void* buffer, size_t size) override {
      const size_t n = std::min(size, data->size() - std::min(at, data->size()));
      std::memcpy(buffer, data->data() + at, n);
      at += n;
      return long(n);
    }
    bool seek(uint64_t position) override {
      at = size_t(std::min<uint64_t>(position, SIZE_MAX));
      return true;
    }
  };

 public:
  explicit MemoryVolumes(std::vector<Bytes> volumes) : volumes_(std::move(volumes)) {}
  ace::Source* open_volume(unsigned index) override {
    if (index >= volumes_.size()) return nullptr;
    source_.data = &volumes_[index];
    source_.at = 0;
    return &source_;
  }

 private:
  std::vector<Bytes> volumes_;
  Memory source_;
};

// A packed stream on its own, for the decoder without an archive around it.
class MemoryInput final : public ace::Input {
 public:
  explicit MemoryInput(const Bytes& data) : data_(data) {}
  ace::Status read(uint8_t* buffer, size_t size, size_t& got) override {
    got = std::min(size, data_.size() - at_);
    std::memcpy(buffer, data_.data() + at_, got);
    at_ += got;
    return ace::kOk;
  }

 private:
  const Bytes& data_;
  size_t at_ = 0;
};

class Collect final : public ace::Output {
 public:
  Bytes bytes;
  ace::Status write(const uint8_t* data, size_t size) override {
    bytes.insert(bytes.end(), data, data + size);
    return ace::kOk;
  }
};

struct Decoded {
  std::string name;
  Bytes data;
  ace::Status status;
  bool crc_ok;
  uint64_t original_size;
};

// Walks and decodes a whole archive; the walk's own end status comes last.
std::vector<Decoded> decode_all(std::vector<Bytes> volumes, ace::Status* end = nullptr) {
  MemoryVolumes files(std::move(volumes));
  ace::ArchiveReader reader(files);
  ace::Decoder decoder;
  std::vector<Decoded> out;
  ace::Status status = reader.open(1 << 20);
  while (status == ace::kOk && (status = reader.next()) == ace::kOk) {
    if (reader.entry().is_directory()) continue;
    Collect collect;
    ace::Status s = decoder.start(reader.entry());
    if (s == ace::kOk) s = decoder.decode(reader, reader.entry().original_size, collect);
    const bool crc_ok = ace::crc32(collect.bytes.data(), collect.bytes.size()) == reader.entry().crc32;
    out.push_back({reader.entry_name(), collect.bytes, s, crc_ok, reader.entry().original_size});
  }
  if (end) *end = status;
  return out;
}

std::vector<Decoded> decode_file(const fs::path& path) {
  std::vector<Bytes> volumes = {read_file(path)};
  for (int i = 0;; ++i) {
    fs::path next = path;
    next.replace_extension(".c0" + std::to_string(i));
    if (!fs::exists(next)) break;
    volumes.push_back(read_file(next));
  }
  return decode_all(volumes);
}

#define REQUIRE_CORPUS() \
  if (!fs::exists(kCorpus)) GTEST_SKIP() << "corpus not found at " << kCorpus

// Every archive of the corpus, made by the original archiver: each entry
// decodes to its header's CRC and, where the original file is known, to its
// bytes. `pins` names what an archive showed us about the format: it fails
// without that rule.
TEST(AceDecode, EveryCorpusEntryComesBackExactly) {
  REQUIRE_CORPUS();
  const fs::path sharp = kCorpus / "sharpcompress" / "Original";
  const fs::path nested = kCorpus / "found" / "Original" / "nested-zip";
  const std::map<std::string, fs::path> originals = {
      {"exe\\test.exe", sharp / "exe" / "test.exe"}, {"jpg\\test.jpg", sharp / "jpg" / "test.jpg"},
      {"Tect.txt.txt", sharp / "Tect.txt.txt"},     {"Tect.txt", sharp / "Tect.txt.txt"},
      {"alice29.txt", sharp / "alice29.txt"},       {"LICENSE", kCorpus / "unarc-rs" / "Original" / "LICENSE"},
      {"folder\\README.md", nested / "folder" / "README.md"},
      {"folder\\NestedArchive.zip", nested / "folder" / "NestedArchive.zip"},
      {"hello world.txt", nested / "hello world.txt"}};
  // The sound coder (mode 4) is not known yet: its entries fail as damaged.
  const std::set<std::string> sound = {"dir2\\notification.wav", "multivol2\\notification.wav"};
  const struct {
    const char* archive;
    size_t files;
    const char* pins;
  } cases[] = {
      {"sharpcompress/Ace.method1.ace", 3, "LZ77, widths and code order"},
      {"sharpcompress/Ace.method1-solid.ace", 3, "solid dictionary"},
      {"sharpcompress/Ace.method2.ace", 3, "EXE mode 1: E8 32-bit, E9 16-bit"},
      {"sharpcompress/Ace.method2-solid.ace", 3, ""},
      {"sharpcompress/Ace.store.ace", 3, ""},
      {"sharpcompress/Ace.store.largefile.ace", 1, ""},
      {"sharpcompress/Ace.store.split.ace", 3, "volumes"},
      {"unarc-rs/license1.ace", 1, ""},
      {"unarc-rs/license2.ace", 1, ""},
      {"small/hello.ace", 1, ""},
      {"small/empty-file.ace", 1, ""},
      {"found/nested-zip.ace", 3, "a stored entry enters the dictionary"},
      {"found/lz77-many-files.ace", 223, "the distance history starts afresh with each entry"},
      {"found/lz77-volumes.ace", 77, "distances of 20 bits, three volumes"},
      {"found/blocked-wav-q5.ace", 35, "a WAV is mode 4, not a picture; DELTA after EXE"},
      {"found/blocked-volumes.ace", 37, "DELTA block, then a switch back to LZ77"},
  };
  size_t checked = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.archive) + " (" + c.pins + ")");
    const auto entries = decode_file(kCorpus / c.archive);
    ASSERT_EQ(entries.size(), c.files);
    for (const Decoded& e : entries) {
      SCOPED_TRACE(e.name);
      if (sound.count(e.name)) {
        EXPECT_EQ(e.status, ace::kCorrupt);
        continue;
      }
      EXPECT_EQ(e.status, ace::kOk);
      EXPECT_TRUE(e.crc_ok);
      auto original = originals.find(e.name);
      if (original != originals.end()) {
        EXPECT_EQ(e.data, read_file(original->second));
        ++checked;
      }
    }
  }
  EXPECT_EQ(checked, 24u);
  EXPECT_EQ(decode_file(kCorpus / "small/hello.ace").at(0).data, Bytes({'H', 'e', 'l', 'l', 'o', ',', ' ', 'w', 'o', 'r', 'l', 'd', '!', '\n'}));
}

// Bytes that compress poorly but repeat enough for matches: a text-like mix.
Bytes sample(size_t size, uint32_t seed) {
  Bytes b(size);
  for (size_t i = 0; i < size; ++i) {
    seed = seed * 1103515245 + 12345;
    b[i] = uint8_t("abcdefgh \n\xE8\xE9"[(seed >> 16) % 12]);
  }
  return b;
}

TEST(AceDecode, LiteralsMatchesAndHistoryOfOurOwnStream) {
  // "abcabcabc..." then a match reusing the last distance through the history.
  Bytes data = {'a', 'b', 'c'};
  StreamWriter w(false, 8);
  w.literals(data);
  w.match(2, 9);  // copy from 3 back, 9 bytes
  for (int i = 0; i < 9; ++i) data.push_back(data[data.size() - 3]);
  w.literal('x');
  data.push_back('x');
  w.match(0, 4);  // the byte before, four times
  data.insert(data.end(), 4, 'x');
  w.repeat(1, 5);  // the distance before the most recent one (3 back) again
  for (int i = 0; i < 5; ++i) data.push_back(data[data.size() - 3]);
  w.repeat(0, 2);  // which is now the most recent
  for (int i = 0; i < 2; ++i) data.push_back(data[data.size() - 3]);
  auto archive_bytes = archive({packed("f", data, w.finish(), ace::kMethodLz77)});
  const auto entries = decode_all({archive_bytes});
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0].status, ace::kOk);
  EXPECT_EQ(entries[0].data, data);
}

// The EXE filter over more than the decoder's flush size, so opcodes meet the
// flush and chunk boundaries; E9 takes a 16-bit operand.
TEST(AceDecode, ExeModeUndoesAbsoluteAddressesAcrossFlushes) {
  const Bytes original = sample(300000, 7);
  // Encode: the transform the archiver applies before LZ77.
  Bytes transformed = original;
  for (size_t i = 0; i < transformed.size();) {
    const uint8_t op = transformed[i];
    const size_t operand = op == 0xE8 ? 4 : op == 0xE9 ? 2 : 0;
    if (!operand || i + 1 + operand > transformed.size()) {
      ++i;
      continue;
    }
    uint8_t* p = &transformed[i + 1];
    if (operand == 4) {
      uint32_t v = (p[0] | p[1] << 8 | p[2] << 16 | uint32_t(p[3]) << 24) + uint32_t(i);
      for (int k = 0; k < 4; ++k) p[k] = uint8_t(v >> (8 * k));
    } else {
      uint16_t v = uint16_t((p[0] | p[1] << 8) + i);
      p[0] = uint8_t(v);
      p[1] = uint8_t(v >> 8);
    }
    i += 1 + operand;
  }
  // More symbols than one block counts: blocks of literals, new tables each.
  BitWriter bits;
  Code main(std::vector<uint8_t>(ace::kMainSymbolsV2, 9)), lengths(std::vector<uint8_t>(ace::kLengthSymbols, 8));
  size_t at = 0;
  bool first = true;
  while (at < transformed.size()) {
    const size_t block = std::min<size_t>(30000, transformed.size() - at);
    put_widths(bits, main.widths);
    put_widths(bits, lengths.widths);
    bits.put(uint32_t(block + (first ? 1 : 0)), ace::kSymbolCountBits);
    if (first) {
      main.put(bits, ace::kModeSymbol);
      bits.put(ace::kModeExe, 8);
      bits.put(1, 8);
      first = false;
    }
    for (size_t i = 0; i < block; ++i) main.put(bits, transformed[at + i]);
    at += block;
  }
  const auto entries = decode_all({archive({packed("x.exe", original, bits.finish(), ace::kMethodBlocked)})});
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0].status, ace::kOk);
  EXPECT_TRUE(entries[0].data == original);
}

// EXE_MODE 0, as the archiver writes it for 16-bit code: in 2 KB chunks of
// random data switched to it, E8 and E9 both take a 16-bit operand, the
// position counted from the entry's start (past 64 KB, so only its low 16 bits
// count). Read as E8 with a 32-bit operand, the entry fails its CRC.
TEST(AceDecode, ExeMode0TakesE8AndE9With16BitOperands) {
  constexpr size_t kChunk = 2048;
  Bytes original = sample(36 * kChunk, 11);
  uint32_t seed = 3;
  for (uint8_t& b : original) b = (seed = seed * 1103515245u + 12345u) % 7 == 0 ? uint8_t(0xE8 + seed % 2) : b;
  const std::set<size_t> exe_chunks = {1, 33, 35};
  Bytes transformed = original;
  for (size_t chunk : exe_chunks) {
    const size_t end = (chunk + 1) * kChunk;  // an operand past the switch stays as it is
    for (size_t i = chunk * kChunk; i < end;) {
      if ((transformed[i] & 0xFE) != 0xE8 || i + 3 > end) {
        ++i;
        continue;
      }
      const uint16_t v = uint16_t(le::get16(&transformed[i + 1]) + i);
      le::put16(&transformed[i + 1], v);
      i += 3;
    }
  }
  // A block per chunk: its literals and the switches at its start.
  StreamWriter w(true, kChunk);
  for (size_t chunk = 0; chunk < transformed.size() / kChunk; ++chunk) {
    const bool exe = exe_chunks.count(chunk), after_exe = chunk > 0 && exe_chunks.count(chunk - 1);
    if (chunk > 0) w.next_block(unsigned(kChunk + exe + after_exe));
    if (after_exe) w.mode(ace::kModeLz77);
    if (exe) w.mode(ace::kModeExe, {{ace::kExe16Bit, ace::kExeModeBits}});
    w.literals(Bytes(transformed.begin() + long(chunk * kChunk), transformed.begin() + long((chunk + 1) * kChunk)));
  }
  const auto entries = decode_all({archive({packed("random.bin", original, w.finish(), ace::kMethodBlocked)})});
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0].status, ace::kOk);
  EXPECT_TRUE(entries[0].crc_ok);
}

TEST(AceDecode, DeltaBlockThenPlainBytes) {
  // Two interleaved ramps: channel 0 climbs by 1, channel 1 by 3.
  const unsigned distance = 2, length = 1000;
  Bytes original;
  for (unsigned i = 0; i < length; ++i) original.push_back(uint8_t(i % 2 ? 3 * (i / 2) : i / 2));
  const Bytes tail = {'e', 'n', 'd'};
  Bytes stored;  // channel after channel, as differences
  for (unsigned c = 0; c < distance; ++c) {
    uint8_t before = 0;
    for (unsigned i = c; i < length; i += distance) {
      stored.push_back(uint8_t(original[i] - before));
      before = original[i];
    }
  }
  StreamWriter w(true, 1 + length + uint32_t(tail.size()));
  w.mode(ace::kModeDelta, {{distance, 8}, {length, 17}});
  w.literals(stored);
  w.literals(tail);
  original.insert(original.end(), tail.begin(), tail.end());
  const auto entries = decode_all({archive({packed("d.wav", original, w.finish(), ace::kMethodBlocked)})});
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0].status, ace::kOk);
  EXPECT_EQ(entries[0].data, original);
}

TEST(AceDecode, SolidEntriesShareTheDictionaryOthersDoNot) {
  const Bytes first = {'s', 'o', 'l', 'i', 'd', '!'};
  StreamWriter a(false, uint32_t(first.size()));
  a.literals(first);
  StreamWriter b(false, 1);
  b.match(5, 6);  // the six bytes of the entry before
  const Bytes stream_b = b.finish();
  auto solid = decode_all({archive({packed("a", first, a.finish(), ace::kMethodLz77),
                                    packed("b", first, stream_b, ace::kMethodLz77, true)})});
  ASSERT_EQ(solid.size(), 2u);
  EXPECT_EQ(solid[1].data, first);
  EXPECT_TRUE(solid[1].crc_ok);

  StreamWriter a2(false, uint32_t(first.size()));
  a2.literals(first);
  auto fresh = decode_all({archive({packed("a", first, a2.finish(), ace::kMethodLz77),
                                    packed("b", first, stream_b, ace::kMethodLz77, false)})});
  ASSERT_EQ(fresh.size(), 2u);
  EXPECT_FALSE(fresh[1].crc_ok);
}

// A solid entry keeps the dictionary but not the distance history: its
// first match at the most recent distance copies from one byte back.
TEST(AceDecode, EachEntryStartsWithAFreshHistory) {
  const Bytes first = {'a', 'b', 'c', 'a', 'b', 'c'};
  StreamWriter a(false, 4);
  a.literals({'a', 'b', 'c'});
  a.match(2, 3);  // three back: the history now holds 2
  StreamWriter b(false, 1);
  b.repeat(0, 3);
  auto entries = decode_all({archive({packed("a", first, a.finish(), ace::kMethodLz77),
                                      packed("b", {'c', 'c', 'c'}, b.finish(), ace::kMethodLz77, true)})});
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_EQ(entries[1].data, Bytes({'c', 'c', 'c'}));
  EXPECT_TRUE(entries[1].crc_ok);
}

// A stored entry of a solid archive takes its place in the dictionary.
TEST(AceDecode, StoredEntriesEnterTheDictionary) {
  const Bytes text = {'s', 't', 'o', 'r', 'e', 'd'};
  StreamWriter b(false, 1);
  b.match(5, 6);
  Entry plain = stored("a", text);
  plain.flags |= ace::kFileSolid;
  auto entries = decode_all({archive({plain, packed("b", text, b.finish(), ace::kMethodLz77, true)})});
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_EQ(entries[0].data, text);
  EXPECT_EQ(entries[1].data, text);
  EXPECT_TRUE(entries[1].crc_ok);
}

// Matches may reach back before an entry's start into the zeros the
// dictionary starts with; a non-solid entry sees zeros there again, not what
// the entry before it left.
TEST(AceDecode, FreshDictionaryIsZeros) {
  // The first entry fills more than the whole window (a 1 KB dictionary).
  const Bytes first(1 + 272 * 257, 'q');
  StreamWriter a(false, 273);
  a.literal('q');
  for (int i = 0; i < 272; ++i) a.match(0, 257);
  StreamWriter b(false, 2);
  b.match(49, 50);  // 50 bytes from 50 before the start
  b.literal('!');
  Bytes expected(50, 0);
  expected.push_back('!');
  auto small_a = packed("a", first, a.finish(), ace::kMethodLz77);
  auto small_b = packed("b", expected, b.finish(), ace::kMethodLz77);
  // A match that starts before the entry and runs on into its own bytes.
  StreamWriter d(false, 3);
  d.literal('x');
  d.literal('y');
  d.match(3, 9);
  const Bytes straddling = {'x', 'y', 0, 0, 'x', 'y', 0, 0, 'x', 'y', 0};
  auto small_d = packed("d", straddling, d.finish(), ace::kMethodLz77);
  small_a.params = small_b.params = small_d.params = 0;
  auto entries = decode_all({archive({small_a, small_b, small_a, small_d})});
  ASSERT_EQ(entries.size(), 4u);
  EXPECT_EQ(entries[1].data, expected);
  EXPECT_EQ(entries[3].data, straddling);

  // A reused decoder starts a new archive afresh even when its first entry is marked solid.
  StreamWriter c(false, 2);
  c.match(49, 50);
  c.literal('!');
  MemoryVolumes files({archive({packed("c", expected, c.finish(), ace::kMethodLz77, true)})});
  ace::Decoder decoder;
  for (int pass = 0; pass < 2; ++pass) {
    ace::ArchiveReader reader(files);
    ASSERT_EQ(reader.open(0), ace::kOk);
    ASSERT_EQ(reader.next(), ace::kOk);
    decoder.reset();
    ASSERT_EQ(decoder.start(reader.entry()), ace::kOk);
    Collect out;
    ASSERT_EQ(decoder.decode(reader, reader.entry().original_size, out), ace::kOk);
    EXPECT_EQ(out.bytes, expected) << "pass " << pass;
  }
}

// A match of `length` bytes from `distance` + 1 back, in the stream and in
// the data it decodes to.
void append_match(StreamWriter& w, Bytes& data, uint32_t distance, unsigned length) {
  w.match(distance, length);
  for (unsigned i = 0; i < length; ++i) data.push_back(data[data.size() - distance - 1]);
}

// `count` literals of pseudo-random bytes from `seed`, in the stream and in
// the data.
void append_random_literals(StreamWriter& w, Bytes& data, uint32_t& seed, size_t count) {
  for (size_t i = 0; i < count; ++i) {
    data.push_back(uint8_t((seed = seed * 1103515245u + 12345u) >> 16));
    w.literal(data.back());
  }
}

// One LZ77 entry of `stream` with a dictionary of 2^(10 + dictionary_param)
// bytes decodes to `data`.
void expect_entry_decodes(const char* name, const Bytes& data, const Bytes& stream, uint8_t dictionary_param) {
  auto entry = packed(name, data, stream, ace::kMethodLz77);
  entry.params = dictionary_param;
  auto entries = decode_all({archive({entry})});
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0].status, ace::kOk);
  EXPECT_EQ(entries[0].data, data);
}

// Symbols of one LZ77 entry and the data they decode to, sent in blocks of at
// most 30,000 symbols: for streams long enough to fill the window.
class Script {
 public:
  Bytes data;
  void random_literals(size_t count) {
    for (size_t i = 0; i < count; ++i) {
      data.push_back(uint8_t((seed_ = seed_ * 1103515245u + 12345u) >> 16));
      symbols_.push_back({true, data.back(), 0});
    }
  }
  void match(uint32_t distance, unsigned length) {
    for (unsigned i = 0; i < length; ++i) data.push_back(data[data.size() - distance - 1]);
    symbols_.push_back({false, distance, length});
  }
  Bytes stream() const {
    constexpr size_t kBlock = 30000;
    const auto block = [&](size_t i) { return unsigned(std::min(symbols_.size() - i, kBlock)); };
    StreamWriter w(false, block(0));
    for (size_t i = 0; i < symbols_.size(); ++i) {
      if (i && i % kBlock == 0) w.next_block(block(i));
      if (symbols_[i].literal) w.literal(uint8_t(symbols_[i].value));
      else w.match(symbols_[i].value, symbols_[i].length);
    }
    return w.finish();
  }
  explicit Script(uint32_t seed) : seed_(seed) {}

 private:
  struct Symbol {
    bool literal;
    uint32_t value;  // the byte, or the distance
    unsigned length;
  };
  std::vector<Symbol> symbols_;
  uint32_t seed_;
};

// The window grows to twice the dictionary, then wraps: from then on the
// bytes just past a match are more than a dictionary back, free to overwrite.
constexpr uint32_t kFirstFill(uint32_t dictionary) { return 2 * dictionary; }

// Once the window has wrapped, the bytes just past a match are the oldest of
// the window, and a match right after may reach the far end of the
// dictionary: copying a match must not write over what it still reaches.
TEST(AceDecode, MatchesAtTheFarEndOfAFullDictionary) {
  constexpr uint32_t kDictionary = 1u << 16;
  Script s(99);
  s.random_literals(kFirstFill(kDictionary) + 300);
  s.match(10, 20);
  s.match(kDictionary - 1, 5);
  s.match(kDictionary - 8, 12);
  expect_entry_decodes("far", s.data, s.stream(), 6);  // 2^16 bytes
}

// Once the window has wrapped, sources just short of the dictionary, at
// every length a copy's pieces treat apart (a window of the dictionary's
// size put them just after the destination: seen on a real 4.2 MB folder at
// distance 2^22 - 5).
TEST(AceDecode, MatchesJustShortOfTheDictionaryAfterTheWrap) {
  constexpr uint32_t kDictionary = 1u << 16;
  constexpr unsigned kLengths[] = {8, 9, 12, 15, 16, 23, 40};
  Script s(7);
  s.random_literals(kFirstFill(kDictionary) + 100);
  for (uint32_t distance = kDictionary - 17; distance < kDictionary; ++distance)
    for (unsigned length : kLengths) s.match(distance, length);
  expect_entry_decodes("short of the dictionary", s.data, s.stream(), 6);  // 2^16 bytes
}

// Past the window's first fill every kind of match still decodes: short
// distances that repeat within a piece, the lengths a copy's pieces treat
// apart, far distances, destinations that reach the window's end and
// sources that lie across it, from just before the wrap well into the
// second lap.
TEST(AceDecode, MatchesPastTheWindowsFirstFill) {
  constexpr uint32_t kDictionary = 1u << 16;
  constexpr uint32_t kDistances[] = {0, 1, 2, 3, 4, 6, 7, 8, 14, 15, 16, 17, 31, 255, 256, 8191, 8192,
                                     20000, kDictionary - 16, kDictionary - 1};
  constexpr unsigned kLengths[] = {3, 4, 7, 8, 9, 15, 16, 17, 31, 32, 100, 259};
  Script s(2024);
  unsigned step = 0;
  const auto every_kind_until = [&](size_t end) {
    while (s.data.size() < end)
      for (uint32_t distance : kDistances)
        for (unsigned length : kLengths) {
          s.random_literals(1 + step++ % 3);
          const unsigned bonus = ace::new_distance_bonus(distance);  // what the length code adds
          s.match(distance, std::clamp(length, bonus, ace::kLengthSymbols - 1 + bonus));
        }
  };
  s.random_literals(kFirstFill(kDictionary) - 3000);
  every_kind_until(kFirstFill(kDictionary) + 1000);
  for (unsigned before : {1u, 2u, 7u, 8u, 15u, 16u, 17u, 100u})
    for (unsigned length : {16u, 17u, 40u, 200u}) {
      // From `before` bytes short of the window's end, on past it.
      const uint32_t to = uint32_t(s.data.size() - kFirstFill(kDictionary));
      s.match(to + before - 1, length);
      s.random_literals(1);
    }
  every_kind_until(kFirstFill(kDictionary) + kDictionary + 20000);
  expect_entry_decodes("second lap", s.data, s.stream(), 6);  // 2^16 bytes
}

// A window larger than the dictionary (2^16 bytes for 2^15) lets copies
// write past a match's end; still, one that crosses the window's end must
// wrap there, and once the window has wrapped, one whose source lies before
// the window's start must take it from the end.
TEST(AceDecode, MatchesAcrossTheWindowsEnd) {
  constexpr uint32_t kWindow = 1u << 16;
  Bytes data;
  uint32_t seed = 41;
  StreamWriter w(false, 30000);
  append_random_literals(w, data, seed, 30000);
  w.next_block(30000);
  append_random_literals(w, data, seed, 30000);
  const size_t before_end = kWindow - 60000 - 100;
  w.next_block(unsigned(before_end + 1 + 200 + 2 + 40));
  append_random_literals(w, data, seed, before_end);
  append_match(w, data, 5000, 250);  // from 100 before the window's end to 150 after it
  append_random_literals(w, data, seed, 200);
  append_match(w, data, 20000, 200);  // from 350 after the end: its source lies before the start
  append_match(w, data, 300, 100);
  append_random_literals(w, data, seed, 40);
  expect_entry_decodes("across", data, w.finish(), 5);  // 2^15 bytes
}

// A stream of `data` as literals only, in blocks of at most 30,000 symbols.
Bytes literals_only(const Bytes& data) {
  constexpr size_t kBlock = 30000;
  StreamWriter w(false, unsigned(std::min(data.size(), kBlock)));
  for (size_t i = 0; i < data.size(); ++i) {
    if (i && i % kBlock == 0) w.next_block(unsigned(std::min(data.size() - i, kBlock)));
    w.literal(data[i]);
  }
  return w.finish();
}

// A match that starts exactly one byte before the dictionary's start reads a
// zero there, not what an earlier entry left at the window's end.
TEST(AceDecode, MatchFromJustBeforeTheStartReadsZero) {
  Bytes filler(kFirstFill(1u << 16), 0xAA);  // fills the window to its last byte
  StreamWriter second_stream(false, 4);
  second_stream.literals({'a', 'b', 'c'});
  second_stream.match(3, 4);  // from 4 back at position 3: one byte before the start
  const Bytes second_data = {'a', 'b', 'c', 0, 'a', 'b', 'c'};
  auto first = packed("first", filler, literals_only(filler), ace::kMethodLz77);
  auto second = packed("second", second_data, second_stream.finish(), ace::kMethodLz77);
  first.params = second.params = 6;  // 2^16 bytes
  auto entries = decode_all({archive({first, second}, 0)});
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_EQ(entries[0].data, filler);
  EXPECT_EQ(entries[1].status, ace::kOk);
  EXPECT_EQ(entries[1].data, second_data);
}

// A solid entry that starts off a flush boundary: its literal runs cross the
// window's end, and must wrap there.
TEST(AceDecode, LiteralRunsWrapAtTheWindowsEnd) {
  uint32_t seed = 5;
  auto random_bytes = [&](size_t count) {
    Bytes data(count);
    for (uint8_t& b : data) b = uint8_t((seed = seed * 1103515245u + 12345u) >> 16);
    return data;
  };
  const Bytes first_data = random_bytes(1000), second_data = random_bytes(kFirstFill(1u << 16) + 5000);
  auto first = packed("first", first_data, literals_only(first_data), ace::kMethodLz77);
  auto second = packed("second", second_data, literals_only(second_data), ace::kMethodLz77, true);
  first.params = second.params = 6;  // 2^16 bytes
  auto entries = decode_all({archive({first, second})});
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_EQ(entries[1].status, ace::kOk);
  EXPECT_EQ(entries[1].data, second_data);
}

// A damaged entry stops with output still pending; the solid entry after it
// must not hand that on as its own (found by fuzzing).
TEST(AceDecode, DamagedEntryLeavesNothingToTheNext) {
  const Bytes stream = {0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x93, 0x00, 0x00,
                        0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x80, 0x00, 0x00,
                        0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xfc, 0xff, 0x00, 0x00};
  ace::FileHeader entry{};
  entry.type = ace::kHeaderFile;
  entry.method = ace::kMethodLz77;
  entry.params = 5;
  entry.original_size = 32763;
  ace::Decoder decoder;
  for (bool solid : {false, true}) {
    entry.flags = solid ? ace::kFileSolid : 0;
    ASSERT_EQ(decoder.start(entry), ace::kOk);
    MemoryInput in(stream);
    Collect out;
    EXPECT_EQ(decoder.decode(in, entry.original_size, out), ace::kCorrupt);
    EXPECT_LE(out.bytes.size(), entry.original_size) << (solid ? "solid" : "first");
  }
}

// The EXE filter looks for its opcodes eight bytes at a time; every place
// an opcode can sit in a buffer, and the bytes that only look like one, must
// come out as the plain byte-by-byte definition says.
TEST(AceDecode, ExeFilterFindsOpcodesAnywhere) {
  auto plain = [](Bytes data, uint64_t position, bool wide_e8) {
    for (size_t i = 0; i < data.size();) {
      const size_t operand = data[i] == 0xE8 ? (wide_e8 ? 4 : 2) : data[i] == 0xE9 ? 2 : 0;
      if (operand == 0 || i + 1 + operand > data.size()) {
        i += operand == 0 ? 1 : data.size();
        continue;
      }
      uint32_t v = 0;
      for (size_t k = 0; k < operand; ++k) v |= uint32_t(data[i + 1 + k]) << (8 * k);
      v -= uint32_t(position + i);
      for (size_t k = 0; k < operand; ++k) data[i + 1 + k] = uint8_t(v >> (8 * k));
      i += 1 + operand;
    }
    return data;
  };
  const uint8_t lookalikes[] = {0xE8, 0xE9, 0xEA, 0x68, 0x69, 0xE0, 0xF8, 0x00, 0xFF};
  uint32_t seed = 5;
  for (size_t size = 0; size < 40; ++size)
    for (size_t at = 0; at < size; ++at)
      for (uint8_t op : {uint8_t(0xE8), uint8_t(0xE9)})
        for (bool wide_e8 : {false, true}) {
          Bytes data(size);
          for (uint8_t& b : data) b = lookalikes[(seed = seed * 1103515245u + 12345u) >> 16 & 7 ? 2 + (seed >> 20) % 7 : 0];
          data[at] = op;
          Bytes ours = data;
          ASSERT_EQ(ace::undo_exe(ours.data(), ours.size(), 1000, wide_e8, true), size);
          ASSERT_EQ(ours, plain(data, 1000, wide_e8)) << size << " " << at;
        }
}

TEST(AceDecode, FiltersOnTheirOwn) {
  // A wide E8 near the end waits unless it is the last piece; a 16-bit one
  // fits. E9 takes 16 bits either way.
  Bytes data = {0x90, 0xE8, 0x11, 0x22};
  EXPECT_EQ(ace::undo_exe(data.data(), data.size(), 0, true, false), 1u);
  EXPECT_EQ(ace::undo_exe(data.data(), data.size(), 0, true, true), 4u);
  EXPECT_EQ(data, Bytes({0x90, 0xE8, 0x11, 0x22}));
  EXPECT_EQ(ace::undo_exe(data.data(), data.size(), 0, false, false), 4u);
  EXPECT_EQ(data, Bytes({0x90, 0xE8, 0x10, 0x22}));
  for (bool wide_e8 : {false, true}) {
    Bytes e9 = {0xE9, 0x10, 0x00, 0xE9, 0x10, 0x00};
    ace::undo_exe(e9.data(), e9.size(), 0x100, wide_e8, true);
    EXPECT_EQ(e9, Bytes({0xE9, 0x10, 0xFF, 0xE9, 0x0D, 0xFF}));
  }

  const uint8_t window[8] = {5, 1, 1, 10, 0xFF, 0, 0, 0};  // channels: 5,6,7 and 10,9
  uint8_t out[5];
  ace::undo_delta(window, 7, 0, out, 5, 2);
  EXPECT_EQ(Bytes(out, out + 5), Bytes({5, 10, 6, 9, 7}));

  // Channels that wrap around the window's end, from every start: byte k of
  // the block (window[(from + k) & mask]) is added into its channel's sum.
  const uint8_t ring[8] = {3, 200, 17, 99, 1, 250, 64, 8};
  for (unsigned from = 0; from < 8; ++from) {
    for (unsigned distance = 1; distance <= 9; ++distance) {
      for (unsigned size = 1; size <= 8; ++size) {
        Bytes expected(size), got(size);
        unsigned k = 0;
        for (unsigned channel = 0; channel < distance && channel < size; ++channel) {
          uint8_t sum = 0;
          for (unsigned i = channel; i < size; i += distance) expected[i] = sum = uint8_t(sum + ring[(from + k++) & 7]);
        }
        ace::undo_delta(ring, 7, from, got.data(), size, distance);
        EXPECT_EQ(got, expected) << "from " << from << ", distance " << distance << ", size " << size;
      }
    }
  }
}

TEST(AceDecode, WidthTablesThatCannotBeCodesAreDamage) {
  const struct {
    std::vector<uint8_t> widths;
    ace::Status expected;
  } cases[] = {
      {{1, 1, 1}, ace::kCorrupt},      // overfull
      {{12, 1}, ace::kCorrupt},        // wider than the maximum
      {{0, 0, 0}, ace::kOk},           // none: one bit for symbol 0
      {{0, 3, 0}, ace::kOk},           // one symbol
      {{2, 2, 2}, ace::kOk},           // incomplete: a hole
      {{1, 2, 3, 3}, ace::kOk},
  };
  for (const auto& c : cases) {
    ace::HuffmanTable table;
    EXPECT_EQ(table.build(c.widths.data(), unsigned(c.widths.size()), 11), c.expected);
  }

  // The codes left over by an incomplete code are holes, also where the
  // table held a code of the one built before it.
  struct FixedBits {
    uint32_t next;
    uint32_t peek(unsigned n) const { return next >> (32 - n); }
    void skip(unsigned) {}
  };
  ace::HuffmanTable table;
  const uint8_t complete[] = {1, 2, 3, 3}, incomplete[] = {2, 2, 2};
  ASSERT_EQ(table.build(complete, 4, 11), ace::kOk);
  ASSERT_EQ(table.build(incomplete, 3, 11), ace::kOk);
  FixedBits last_code{0xC0000000u};  // 11: the fourth code of width 2, which has no symbol
  EXPECT_TRUE(ace::HuffmanTable::is_hole(table.decode(last_code)));
  FixedBits first_code{0};
  EXPECT_FALSE(ace::HuffmanTable::is_hole(table.decode(first_code)));
}

// Width tables read one after another through one store of width codes:
// each must be read with its own width code, also where another one differs
// from it only by a leading unused symbol (a different count) or in its last
// widths, and where one is too long to be stored.
TEST(AceDecode, StoredWidthCodesAreTheirTablesOwn) {
  const std::vector<uint8_t> widths = {2, 3, 2, 3};  // the table each sends, LOWER = 1
  const Code table_code(widths);
  const std::vector<std::vector<uint8_t>> width_codes = {
      {2, 2, 2, 2},        // UPPER 3: the deltas 1, 1, 2, 1 go as symbols 1 and 2
      {0, 2, 2, 2, 2},     // UPPER 4: the same widths, one symbol later; deltas 1, 1, 3, 1
      {1, 2, 3, 3},        // UPPER 3 again, its last widths other
      {3, 3, 3, 1},        // and two that differ in the last width alone
      {3, 3, 3, 0},
      {7, 7, 1, 2, 3, 4, 5, 6},  // UPPER 7: too long a code to be stored
  };
  BitWriter bits;
  std::vector<unsigned> probes;
  for (int round = 0; round < 3; ++round) {
    for (const auto& ww : width_codes) {
      const unsigned upper = unsigned(ww.size() - 1);
      const Code width_code(ww);
      bits.put(unsigned(widths.size() - 1), 9);
      bits.put(1, 4);
      bits.put(upper, 4);
      for (uint8_t w : ww) bits.put(w, 3);
      unsigned before = 0;
      for (uint8_t w : widths) {
        width_code.put(bits, (w - 1 + upper - before) % upper);
        before = w - 1u;
      }
      // Then a code of the table, to see it was read as sent.
      const unsigned probe = unsigned(probes.size() % widths.size());
      table_code.put(bits, probe);
      probes.push_back(probe);
    }
  }
  const Bytes stream = bits.finish();
  MemoryInput in(stream);
  std::vector<uint8_t> buffer(4096);
  ace::BitReader reader;
  reader.start(in, buffer.data(), buffer.size());
  ace::HuffmanTable::WidthCodes codes;
  for (size_t i = 0; i < probes.size(); ++i) {
    ace::HuffmanTable table;
    ASSERT_EQ(table.read(reader, unsigned(widths.size()), 11, codes), ace::kOk) << "table " << i;
    EXPECT_EQ(table.decode(reader), probes[i]) << "table " << i;
  }
}

TEST(AceDecode, CodeOrderIsTheArchiversNotCanonical) {
  // Widths read from a real archive's first table, and the order its codes
  // had: equal widths do not come in symbol order.
  const uint8_t widths[] = {2, 3, 3, 4, 5, 4, 5, 4, 3, 3};
  uint16_t order[10];
  ASSERT_EQ(ace::code_order(widths, 10, order), 10u);
  EXPECT_EQ(std::vector<uint16_t>(order, order + 10), std::vector<uint16_t>({0, 1, 2, 8, 9, 7, 3, 5, 4, 6}));
  const uint8_t widths2[] = {2, 2, 3, 5, 6, 7, 4, 3, 3, 7};
  ace::code_order(widths2, 10, order);
  EXPECT_EQ(std::vector<uint16_t>(order, order + 10), std::vector<uint16_t>({1, 0, 8, 2, 7, 6, 3, 4, 5, 9}));
}

// code_order takes shortcuts; the order must stay exactly the one its
// definition gives, for tables of every shape: random widths, one width
// throughout, a single symbol, and tables like real ones, a few used symbols
// among long runs of unused ones.
TEST(AceDecode, CodeOrderEqualsItsDefinition) {
  uint32_t seed = 7;
  auto next = [&](uint32_t n) { return ((seed = seed * 1103515245u + 12345u) >> 8 & 0xFFFFFF) % n; };
  enum Shape { kRandom, kOneWidth, kSparse };
  const struct {
    Shape shape;
    unsigned rounds, max_symbols;
  } cases[] = {{kRandom, 2000, 40}, {kRandom, 1000, 300}, {kOneWidth, 300, 512}, {kSparse, 2000, 512}};
  for (const auto& c : cases) {
    for (unsigned round = 0; round < c.rounds; ++round) {
      const unsigned n = 1 + next(c.max_symbols);
      const unsigned distinct = 1 + next(16), one = next(16), zeros = 1 + next(c.shape == kSparse ? 40 : 4);
      std::vector<uint8_t> widths(n);
      for (uint8_t& w : widths) {
        if (c.shape == kOneWidth) w = uint8_t(one);
        else if (next(zeros) == 0) w = uint8_t(1 + next(distinct));
        else w = c.shape == kRandom ? uint8_t(next(distinct)) : 0;
      }
      std::vector<uint16_t> expected(n), order(n);
      expected.resize(ace::code_order_by_definition(widths.data(), n, expected.data()));
      order.resize(ace::code_order(widths.data(), n, order.data()));
      ASSERT_EQ(order, expected) << "shape " << c.shape << ", round " << round;
    }
  }
}

// Every prefix of a compressed archive and many single-bit flips: the walk
// and decoder end with a failure code (or, for flips in places nothing checks,
// success), never anything else.
TEST(AceDecode, TruncatedAndFlippedArchivesEndWithACode) {
  REQUIRE_CORPUS();
  const Bytes whole = read_file(kCorpus / "unarc-rs/license2.ace");
  for (size_t size = 0; size < whole.size(); size += 7) {
    ace::Status end;
    auto entries = decode_all({Bytes(whole.begin(), whole.begin() + size)}, &end);
    for (const auto& e : entries) {
      EXPECT_TRUE(e.status == ace::kReadFailed || e.status == ace::kCorrupt || (e.status == ace::kOk && !e.crc_ok))
          << "size " << size << " status " << e.status;
    }
    EXPECT_TRUE(end == ace::kEnd || end == ace::kNotFound || end == ace::kReadFailed || end == ace::kCorrupt);
  }
  for (size_t bit = 0; bit < whole.size() * 8; bit += 13) {
    Bytes flipped = whole;
    flipped[bit / 8] ^= uint8_t(1 << (bit % 8));
    ace::Status end;
    auto entries = decode_all({flipped}, &end);
    for (const auto& e : entries) {
      EXPECT_TRUE(e.status == ace::kOk || e.status == ace::kCorrupt || e.status == ace::kReadFailed || e.status == ace::kRefused);
      if (e.status == ace::kOk) {
        EXPECT_EQ(e.data.size(), e.original_size);
      }
    }
  }
}

TEST(AceDecode, VolumeNames) {
  const struct {
    const char* first;
    unsigned index;
    const char* expected;
  } cases[] = {
      {"game.ace", 1, "game.c00"},   {"game.ace", 2, "game.c01"},     {"game.ace", 100, "game.c99"},
      {"game.ace", 101, "game.d00"}, {"dir.x/game", 1, "dir.x/game.c00"}, {"C:\\a.b\\SETUP.ACE", 3, "C:\\a.b\\SETUP.c02"},
  };
  for (const auto& c : cases) {
    char out[64];
    ASSERT_TRUE(ace::volume_name(c.first, c.index, out, sizeof out));
    EXPECT_STREQ(out, c.expected);
  }
  char tiny[6];
  EXPECT_FALSE(ace::volume_name("game.ace", 1, tiny, sizeof tiny));
}

TEST(AceDecode, Crc32IsTheComplementOfTheUsualOne) {
  const char text[] = "123456789";
  EXPECT_EQ(ace::crc32(text, 9), ~0xCBF43926u);
  EXPECT_EQ(ace::crc32_update(ace::crc32(text, 4), text + 4, 5), ace::crc32(text, 9));
  EXPECT_EQ(ace::crc32(text, 0), 0xFFFFFFFFu);
}

// Long runs take a faster path than short ones; every length and starting
// offset around its edges must agree with the plain bitwise definition.
TEST(AceDecode, Crc32OfEveryLengthAndAlignment) {
  Bytes data(1200);
  uint32_t seed = 12345;
  for (uint8_t& b : data) b = uint8_t((seed = seed * 1103515245u + 12345u) >> 16);
  auto bitwise = [&](size_t from, size_t size) {
    uint32_t crc = ace::kCrcInit;
    for (size_t i = from; i < from + size; ++i) {
      crc ^= data[i];
      for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1)));
    }
    return crc;
  };
  for (size_t from = 0; from < 17; ++from)
    for (size_t size = 0; size + from <= 1100; size += (size < 300 ? 1 : 37))
      ASSERT_EQ(ace::crc32(data.data() + from, size), bitwise(from, size)) << from << "+" << size;
  EXPECT_EQ(ace::crc32_update(ace::crc32(data.data(), 100), data.data() + 100, 1000), bitwise(0, 1100));
}

}  // namespace
