// The ACE writer checked through the project's own reader: every archive it
// writes must come back entry for entry, whatever filter or dictionary.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <random>

#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include "ace/decode/archive.h"
#include "ace/format/crc32.h"
#include "ace/decode/decoder.h"
#include "ace/encode/archive_writer.h"
#include "ace/encode/filters.h"
#include "ace/encode/huffman.h"
#include "demo/demo_game.h"
#include "tools/common/folder_entries.h"
#include "tools/common/output_file.h"
#include "platform/little_endian.h"

namespace {

using ace::ArchiveEntry;
using ace::Bytes;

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
  unsigned modes = 0;  // the modes the entry switched to, 1 << mode each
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
      u.modes = decoder.modes();
      EXPECT_EQ(ace::crc32(u.data.data(), u.data.size()), u.header.crc32) << u.name;
    }
    entries.push_back(std::move(u));
  }
  return entries;
}

void ExpectRoundTrip(const std::vector<ArchiveEntry>& entries, const ace::ArchiveOptions& options = {}) {
  const Bytes archive = ace::write_archive(entries, options);
  const std::vector<Unpacked> back = Unpack(archive);
  ASSERT_EQ(back.size(), entries.size());
  for (size_t i = 0; i < entries.size(); ++i) {
    EXPECT_EQ(back[i].name, entries[i].name);
    EXPECT_EQ(back[i].header.is_directory(), entries[i].is_folder);
    EXPECT_EQ(back[i].header.time, entries[i].dos_time);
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
  e.dos_time = time;
  return e;
}

ArchiveEntry Folder(std::string name) {
  ArchiveEntry e;
  e.name = std::move(name);
  e.is_folder = true;
  e.attributes = ace::kAttrDirectory;
  return e;
}

TEST(PackAce, WidthsAreLimited) {
  std::vector<uint32_t> freqs(284);
  for (size_t i = 0; i < freqs.size(); ++i) freqs[i] = uint32_t(1) << (i % 24);  // very skewed
  const std::vector<uint8_t> widths = ace::code_widths(freqs, 11);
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
  EXPECT_EQ(ace::dictionary_bits_for(0), 10u);
  EXPECT_EQ(ace::dictionary_bits_for(1025), 11u);
  EXPECT_EQ(ace::dictionary_bits_for(1u << 20), 20u);
  EXPECT_EQ(ace::dictionary_bits_for(100u << 20), 22u);
  // Repeats further back than the smaller dictionaries reach.
  Bytes data = Random(20000, 5);
  const Bytes copy = data;
  data.resize(150000, 'x');
  data.insert(data.end(), copy.begin(), copy.end());
  for (unsigned bits : {10u, 12u, 15u, 17u, 18u}) {
    ace::ArchiveOptions options;
    options.filters = false;
    options.dictionary_bits = bits;
    ExpectRoundTrip({File("a.bin", data), File("b.bin", Text(4000)), File("c.bin", copy)}, options);
  }
}

TEST(PackAce, DeltaComesBack) {
  for (unsigned width : {1u, 2u}) {
    const Bytes wave = Wave(200000, width);  // more than one DELTA block
    const ace::FilterChoice f = ace::choose_filter(wave);
    EXPECT_EQ(f.kind, ace::FilterChoice::kDelta);
    std::vector<ace::EntryReport> report;
    ace::write_archive({File("w.raw", wave)}, {}, &report);
    EXPECT_EQ(report[0].filter, f.name());
    ExpectRoundTrip({File("before.txt", Text(1000)), File("w.raw", wave), File("after.txt", Text(2000))});
  }
  // Any distance, blocks that do not divide by it, the last one short.
  for (unsigned distance : {1u, 3u, 4u, 7u, 255u}) {
    ace::ArchiveOptions options;
    options.choose_filter = [&](const Bytes&) { return ace::FilterChoice{ace::FilterChoice::kDelta, distance}; };
    ExpectRoundTrip({File("a.raw", Wave(ace::kMaxDeltaBlock + 1001, 1)), File("b.raw", Random(999, distance))}, options);
  }
  // A DELTA block, packed in few symbols, that runs on past the reader's
  // window while the dictionary is larger still (the window grows as output
  // does): the last entry repeats the start of the first, which that block
  // must not have overwritten.
  ace::ArchiveOptions options;
  options.choose_filter = [](const Bytes&) { return ace::FilterChoice{ace::FilterChoice::kDelta, 1}; };
  const Bytes head = Random(150000, 11);
  ExpectRoundTrip({File("head.raw", head), File("flat.raw", Bytes(ace::kMaxDeltaBlock, 7)),
                   File("again.raw", Bytes(head.begin(), head.begin() + 20000))},
                  options);
}

// x86-like code: calls (E8) and jumps (E9) to a few targets among other bytes.
Bytes Program(size_t size) {
  std::mt19937 rng(11);
  Bytes b = {'M', 'Z'};
  const uint32_t targets[] = {0x1000, 0x2345, 0x8000, 0x10200};
  while (b.size() < size) {
    const unsigned kind = rng() % 4;
    const uint32_t relative = targets[rng() % 4] - uint32_t(b.size());
    if (kind == 0) b.push_back(0xE8), le::append32(b, relative);
    else if (kind == 1) b.push_back(0xE9), le::append32(b, relative);
    else b.push_back(uint8_t(0x50 + rng() % 8));
  }
  b.resize(size);
  std::fill(b.end() - std::ptrdiff_t(ace::kExeTail), b.end(), 0x90);  // no operand reaches the end
  return b;
}

TEST(PackAce, ExeComesBackAndPays) {
  const Bytes program = Program(60000);
  EXPECT_EQ(ace::choose_filter(program).name(), "exe");
  ace::ArchiveOptions options;
  options.choose_filter = [&](const Bytes&) { return ace::FilterChoice{ace::FilterChoice::kExe}; };
  // Positions count from each entry's start, not the solid stream's.
  ExpectRoundTrip({File("a.txt", Text(777)), File("b.exe", program), File("c.exe", Program(5001))}, options);
  // A plain entry after a filtered one.
  ExpectRoundTrip({File("b.exe", program), File("a.txt", Text(3000))});
}

// The writer sends only what the original archiver's archives show: EXE with
// E8 and E9 (mode 1), DELTA blocks each followed by a switch back to LZ77
// unless the entry ends there; never mode 0 of EXE, sound or picture modes.
TEST(PackAce, FiltersUseOnlyConfirmedModes) {
  const Bytes inputs[] = {Program(60000), Wave(300000, 1), Wave(200000, 2), Text(50000), Random(4000, 3)};
  for (const Bytes& input : inputs) {
    std::vector<ace::FilterChoice> tried = {ace::choose_filter(input), {ace::FilterChoice::kExe}};
    for (unsigned distance : {1u, 2u, 4u}) tried.push_back({ace::FilterChoice::kDelta, distance});
    for (const ace::FilterChoice& choice : tried) {
      SCOPED_TRACE(choice.name());
      const std::vector<ace::ModeSwitch> switches = ace::filter_switches(choice, input.size());
      for (size_t k = 0; k < switches.size(); ++k) {
        const auto& params = switches[k].params;
        ASSERT_FALSE(params.empty());
        EXPECT_EQ(params[0].second, ace::kModeBits);
        const unsigned mode = params[0].first;
        EXPECT_TRUE(mode == ace::kModeLz77 || mode == ace::kModeDelta || mode == ace::kModeExe) << mode;
        if (mode == ace::kModeExe) {
          ASSERT_EQ(params.size(), 2u);
          EXPECT_EQ(params[1].first, ace::kExeWithE9);
        }
        if (mode == ace::kModeDelta) {
          const size_t end = switches[k].at + params[2].first;
          if (end < input.size()) {
            ASSERT_LT(k + 1, switches.size());
            EXPECT_EQ(switches[k + 1].at, end);
            EXPECT_EQ(switches[k + 1].params[0].first, ace::kModeLz77);
          }
        }
      }
    }
  }
}

}  // namespace

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

fs::path WriteTemp(const std::string& name, const Bytes& data) {
  const fs::path path = fs::temp_directory_path() / ("pack_ace_test_" + std::to_string(::getpid()) + "_" + name);
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(data.data()), std::streamsize(data.size()));
  return path;
}

ArchiveEntry FromFile(std::string name, const fs::path& path, uint64_t size) {
  ArchiveEntry e = File(std::move(name), {});
  e.source = path;
  e.source_size = size;
  return e;
}

// An operand that reaches the entry's end, or is cut off by it, is a case no
// archive of the original archiver shows: an entry whose last bytes hold an
// E8 or E9 is written without EXE, whatever was chosen for it, from memory
// and from a file (where the filter is chosen before the end is read).
TEST(PackAce, ExeLeavesOutEntriesWhoseEndHoldsAnOpcode) {
  const struct {
    const char* what;
    std::vector<uint8_t> tail;  // the entry's last bytes
    bool exe;
  } cases[] = {
      {"no opcode at the end", {0x90, 0x90, 0x90, 0x90, 0x90}, true},
      {"a call cut off, then a jump that fits", {0x90, 0x90, 0xE8, 0xE9, 0x12, 0x34}, false},
      {"a call cut off", {0x90, 0x90, 0xE8, 0x12, 0x34}, false},
      {"a jump cut off", {0x90, 0x90, 0x90, 0xE9, 0x12}, false},
      {"a call whose operand ends with the entry", {0xE8, 0x12, 0x34, 0x56, 0x78}, false},
  };
  ace::ArchiveOptions options;
  options.choose_filter = [&](const Bytes&) { return ace::FilterChoice{ace::FilterChoice::kExe}; };
  for (const auto& c : cases) {
    for (const size_t size : {size_t(20000), ace::kFilterSample + 20000}) {
      SCOPED_TRACE(std::string(c.what) + ", " + std::to_string(size) + " bytes");
      Bytes program = Program(size);
      std::copy(c.tail.begin(), c.tail.end(), program.end() - std::ptrdiff_t(c.tail.size()));
      const Bytes archive = ace::write_archive({File("a.exe", program)}, options);
      const std::vector<Unpacked> back = Unpack(archive);
      ASSERT_EQ(back.size(), 1u);
      EXPECT_TRUE(back[0].data == program);
      EXPECT_EQ((back[0].modes >> ace::kModeExe & 1) != 0, c.exe);
      const fs::path path = WriteTemp("tail.exe", program);
      EXPECT_TRUE(ace::write_archive({FromFile("a.exe", path, program.size())}, options) == archive);
      fs::remove(path);
    }
  }
}

// Random blocks, each repeated a little later and again far later: matches at
// every range of distances, many of them beyond a small window.
Bytes Repeats(size_t size) {
  Bytes b;
  std::vector<Bytes> blocks;
  for (uint32_t i = 0; b.size() < size; ++i) {
    blocks.push_back(Random(3000 + i % 5000, i));
    b.insert(b.end(), blocks.back().begin(), blocks.back().end());
    const Bytes& again = blocks[(i * 7) % blocks.size()];
    b.insert(b.end(), again.begin(), again.end());
    const Bytes text = Text(2000 + i % 100);
    b.insert(b.end(), text.begin(), text.end());
  }
  b.resize(size);
  return b;
}

// The window slides many times through a long entry and on into the next;
// the same bytes read from a file give the same archive.
TEST(PackAce, SlidingWindowComesBack) {
  const Bytes big = Repeats(3'500'000), tail = Repeats(200'000);
  ace::ArchiveOptions options;
  options.dictionary_bits = 16;
  options.level = 3;  // deep enough a search to find blocks far back
  ExpectRoundTrip({File("big.bin", big), File("tail.bin", tail)}, options);

  const fs::path path = WriteTemp("big.bin", big);
  const Bytes fromMemory = ace::write_archive({File("big.bin", big), File("tail.bin", tail)}, options);
  const Bytes fromFile = ace::write_archive({FromFile("big.bin", path, big.size()), File("tail.bin", tail)}, options);
  fs::remove(path);
  EXPECT_TRUE(fromMemory == fromFile);

  // Matches within the window are still found after each slide: random
  // blocks, each followed by the one three before it (about 1.5 MB back in a
  // 2 MB window), pack to half.
  Bytes halfNew;
  std::vector<Bytes> blocks;
  for (uint32_t i = 0; halfNew.size() < 6'000'000; ++i) {
    blocks.push_back(Random(250'000 + i * 100, 100 + i));
    halfNew.insert(halfNew.end(), blocks.back().begin(), blocks.back().end());
    const Bytes& again = blocks[i < 3 ? i : i - 3];
    halfNew.insert(halfNew.end(), again.begin(), again.end());
  }
  options.dictionary_bits = 21;
  EXPECT_LT(ace::write_archive({File("half.bin", halfNew)}, options).size(), halfNew.size() * 55 / 100);
}

// Three hundred archives, fifty at each level, of generated entries of many
// shapes, most of them small, some in small dictionaries that wrap: each
// comes back byte for byte, so the reader gives what the writer was given
// whatever its table building, bit reader and copy loops do.
TEST(PackAce, GeneratedArchivesAtEveryLevelComeBack) {
  std::mt19937 rng(24);
  auto shaped = [&](size_t size) {
    switch (rng() % 6) {
      case 0: return Text(size);
      case 1: return Random(size, rng());
      case 2: return Random(size, rng(), 2 + rng() % 14);
      case 3: return Program(size);
      case 4: return Wave(size / 2, 2);
      default: return Repeats(size);
    }
  };
  for (unsigned level = 0; level <= ace::kMaxLevel; ++level) {
    for (int round = 0; round < 50; ++round) {
      SCOPED_TRACE("level " + std::to_string(level) + ", archive " + std::to_string(round));
      std::vector<ArchiveEntry> entries;
      for (unsigned i = 0, count = 1 + rng() % 30; i < count; ++i) {
        const size_t size = 40 + (rng() % 5 == 0 ? rng() % 30000 : rng() % 161);
        entries.push_back(File(std::to_string(i) + ".bin", shaped(size)));
      }
      ace::ArchiveOptions options;
      options.level = level;
      if (rng() % 3 == 0) options.dictionary_bits = 10 + rng() % 6;
      ExpectRoundTrip(entries, options);
      if (HasFailure()) return;
    }
  }
}

// Each level packs in its own way, comes back, and is named in the headers.
TEST(PackAce, LevelsComeBackWithTheirQuality) {
  const std::vector<ArchiveEntry> entries = {File("a.txt", Text(200000)), File("b.exe", Program(80000)),
                                             File("c.bin", Repeats(300000))};
  std::vector<size_t> sizes;
  for (unsigned level = 0; level <= ace::kMaxLevel; ++level) {
    SCOPED_TRACE(level);
    ace::ArchiveOptions options;
    options.level = level;
    ExpectRoundTrip(entries, options);
    const Bytes archive = ace::write_archive(entries, options);
    for (const Unpacked& u : Unpack(archive)) EXPECT_EQ(u.header.quality, level);
    sizes.push_back(archive.size());
  }
  EXPECT_LT(sizes[ace::kMaxLevel], sizes[0]);
  EXPECT_LE(sizes[ace::kDefaultLevel], sizes[0]);
}

// A filter fed in pieces of any size gives what it gives the whole entry:
// pieces that cut an EXE operand or a DELTA block in two.
TEST(PackAce, FiltersTakeAnyPieces) {
  const Bytes input = Program(ace::kMaxDeltaBlock + 5000);
  for (ace::FilterChoice choice : {ace::FilterChoice{ace::FilterChoice::kExe}, ace::FilterChoice{ace::FilterChoice::kDelta, 3}}) {
    const Bytes whole = ace::apply_filter(choice, input).data;
    for (size_t piece : {1u, 2u, 3u, 4u, 7u, 4096u}) {
      SCOPED_TRACE(choice.name() + " in pieces of " + std::to_string(piece));
      ace::FilterStream stream(choice, input.size());
      Bytes out;
      for (size_t at = 0; at < input.size(); at += piece)
        stream.put(input.data() + at, std::min(piece, input.size() - at), out);
      stream.finish(out);
      EXPECT_TRUE(out == whole);
    }
  }
}

ArchiveEntry Modified(ArchiveEntry e, fs::file_time_type listed) {
  e.modified = listed;
  return e;
}

// Entries that do not shrink are stored, packed ones around them come back,
// and nothing after a stored entry copies from its bytes (no archive of the
// original archiver shows such a match): a copy of it is stored again, and a
// file that repeats the end of a packed entry and the start of a stored one
// copies only the former. Read from a file, a stored entry is read again.
TEST(PackAce, EntriesThatDoNotShrinkAreStored) {
  const Bytes text = Text(30000), noise = Random(300000, 5), small = Random(600, 6);
  Bytes across(text.end() - 2000, text.end());
  across.insert(across.end(), noise.begin(), noise.begin() + 2000);
  const fs::path path = WriteTemp("noise.bin", noise);
  for (unsigned level : {0u, 2u, 5u}) {
    SCOPED_TRACE("level " + std::to_string(level));
    ace::ArchiveOptions options;
    options.level = level;
    const std::vector<ArchiveEntry> entries = {File("text", text), File("noise", noise), File("small", small),
                                               File("noise again", noise), File("across", across), File("text again", text)};
    ExpectRoundTrip(entries, options);
    std::vector<ace::EntryReport> report;
    const Bytes archive = ace::write_archive(entries, options, &report);
    std::map<std::string, uint8_t> methods;
    for (const Unpacked& u : Unpack(archive)) methods[u.name] = u.header.method;
    for (const char* stored : {"noise", "small", "noise again"}) EXPECT_EQ(methods[stored], ace::kMethodStored) << stored;
    for (const char* packed : {"text", "across", "text again"}) EXPECT_EQ(methods[packed], ace::kMethodBlocked) << packed;
    EXPECT_GT(report[4].packed, 2000u);  // the stored half as literals
    uint64_t original = 0;
    for (const ArchiveEntry& e : entries) original += e.data.size();
    EXPECT_LT(archive.size(), original);

    std::vector<ArchiveEntry> fromFile = entries;
    fromFile[1] = FromFile("noise", path, noise.size());
    EXPECT_TRUE(ace::write_archive(fromFile, options) == archive);

    // Stored last into a file: the file ends with the stored bytes, not with
    // the longer packed data they replaced.
    const fs::path output = fs::temp_directory_path() / ("pack_ace_test_" + std::to_string(::getpid()) + ".ace");
    {
      pack::OutputFile file(output, pack::Existing::kReplace);
      ace::StreamOutput stream(file.Stream(), output.string());
      ace::write_archive({File("text", text), File("noise", noise)}, stream, options);
      file.Commit();
    }
    std::ifstream written(output, std::ios::binary);
    EXPECT_TRUE(Bytes(std::istreambuf_iterator<char>(written), {}) ==
                ace::write_archive({File("text", text), File("noise", noise)}, options));
    fs::remove(output);
  }

  // A file that reads otherwise the second time (same size, time kept) is refused.
  ace::ArchiveOptions changing;
  changing.progress = [&](uint64_t done, uint64_t) {
    if (done == noise.size()) std::ofstream(path, std::ios::binary | std::ios::in).write("x", 1);
  };
  try {
    ace::write_archive({FromFile("noise", path, noise.size())}, changing);
    ADD_FAILURE() << "no error";
  } catch (const ace::ArchiveError& e) {
    EXPECT_NE(std::string(e.what()).find("changed while it was packed"), std::string::npos) << e.what();
  }
  fs::remove(path);
}

// What the writer refuses, each with its message: a file gone, one that is
// not a regular file (a folder; a FIFO, which must not wait for a writer), one shorter or longer than listed or written since, one the size fields cannot
// hold, a full disk.
TEST(PackAce, WriterErrorsSayWhat) {
  const Bytes data = Text(5000);
  const fs::path path = WriteTemp("listed.txt", data);
  const fs::path fifo = path.string() + ".fifo";
  fs::remove(fifo);
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  const struct {
    const char* what;
    ArchiveEntry entry;
    const char* message;
  } cases[] = {
      {"missing", FromFile("gone.txt", path.string() + ".gone", 10), "cannot open"},
      {"a folder", FromFile("folder.txt", fs::temp_directory_path(), 10), "is no longer a regular file"},
      {"a FIFO", FromFile("fifo.txt", fifo, 10), "is no longer a regular file"},
      {"shrank", FromFile("listed.txt", path, data.size() + 1), "shrank while it was packed"},
      {"grew", FromFile("listed.txt", path, data.size() - 1), "grew while it was packed"},
      {"written again at the same size", Modified(FromFile("listed.txt", path, data.size()), fs::last_write_time(path) - 2s),
       "changed while it was packed"},
      {"4 GiB", FromFile("huge.bin", path, uint64_t(1) << 32), "4 GiB or more"},
      {"no name", File("", data), "without a name"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    try {
      ace::write_archive({File("first.txt", data), c.entry});
      ADD_FAILURE() << "no error";
    } catch (const ace::ArchiveError& e) {
      EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
    }
  }
  fs::remove(path);

  // A file listed from disk carries the time it had then: one written again
  // before the writer reads it is refused.
  const fs::path listed = WriteTemp("written_again.txt", data);
  std::vector<std::string> warnings;
  std::vector<ArchiveEntry> entries = pack::ListEntries({listed}, 255, warnings);
  fs::last_write_time(listed, fs::last_write_time(listed) + 2s);
  try {
    ace::write_archive(entries);
    ADD_FAILURE() << "no error";
  } catch (const ace::ArchiveError& e) {
    EXPECT_NE(std::string(e.what()).find("changed while it was packed"), std::string::npos) << e.what();
  }
  fs::remove(listed);

  std::ofstream full("/dev/full", std::ios::binary);
  ASSERT_TRUE(full.is_open());
  ace::StreamOutput out(full, "/dev/full");
  try {
    ace::write_archive({File("random.bin", Random(300000, 9))}, out);
    ADD_FAILURE() << "no error";
  } catch (const ace::ArchiveError& e) {
    EXPECT_NE(std::string(e.what()).find("disk is full"), std::string::npos) << e.what();
  }
  fs::remove(fifo);
}

// The attributes stored for what lies on disk, as the Windows build stores
// them under wine: read-only from the write permission, hidden and system as
// wine and Samba show them (a dot name; the user.DOSATTRIB extended attribute).
TEST(PackAce, ListedFilesCarryTheAttributesWindowsSees) {
  const fs::path folder = fs::temp_directory_path() / ("pack_attributes_" + std::to_string(getpid()));
  fs::remove_all(folder);
  fs::create_directories(folder / ".hidden folder");
  const struct {
    const char* name;
    const char* dos_attributes;  // the extended attribute, if any
    bool read_only;
    uint32_t stored;
  } cases[] = {
      {"plain.txt", nullptr, false, 0x20},
      {"read-only.txt", nullptr, true, 0x21},
      {".dotted.txt", nullptr, false, 0x22},
      {"system.txt", "0x4", false, 0x24},
      {"hidden and system.txt", "0x26", false, 0x26},
      {"read-only by its mark alone.txt", "0x21", false, 0x20},
  };
  for (const auto& c : cases) {
    const fs::path path = folder / c.name;
    std::ofstream(path) << c.name;
    if (c.dos_attributes &&
        setxattr(path.c_str(), "user.DOSATTRIB", c.dos_attributes, std::strlen(c.dos_attributes), 0) != 0) {
      fs::remove_all(folder);
      GTEST_SKIP() << "no user extended attributes in " << folder;
    }
    if (c.read_only) fs::permissions(path, fs::perms::owner_write, fs::perm_options::remove);
  }
  std::vector<std::string> warnings;
  std::map<std::string, uint32_t> stored;
  for (const ArchiveEntry& e : pack::ListEntries({folder / ""}, 255, warnings)) stored[e.name] = e.attributes;
  fs::remove_all(folder);
  for (const auto& c : cases) EXPECT_EQ(stored[c.name], c.stored) << c.name;
  EXPECT_EQ(stored[".hidden folder"], 0x12u);
}

}  // namespace
