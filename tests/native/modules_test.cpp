// Re-inserting raw sample files into Impulse Tracker modules, on real modules
// and on the failures that end the repair.
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "modules/it_format.h"
#include "modules/restore_samples.h"
#include "tools/morvik-pack/it_writer.h"
#include "tools/morvik-pack/sample_strip.h"
#include "platform/errors.h"
#include "platform/little_endian.h"
#include "tests/native/module_fixture.h"

namespace fs = std::filesystem;

namespace {

using namespace module_fixture;

fs::path CorpusDir() { return fs::path(MORVIK_CORPUS_DIR) / "it"; }

class ModulesTest : public testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "morvik-modules-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    root_ = pattern;
  }
  void TearDown() override {
    std::error_code ignored;
    fs::remove_all(root_, ignored);
  }

  // Files as the package stores them; paths as the installation run asks for them.
  fs::path ModuleFile() const { return root_ / "Musics" / "Menu.IT"; }
  fs::path SamplesDir() const { return root_ / "Samples"; }
  std::string Win(const std::string& relative) const {
    std::string path = root_.string() + relative;
    std::replace(path.begin(), path.end(), '/', '\\');
    return path;
  }

  void Install(const Bytes& module, const std::map<std::string, Bytes>& files) {
    WriteAll(ModuleFile(), module);
    fs::create_directories(SamplesDir());
    for (const auto& [name, data] : files) WriteAll(SamplesDir() / name, data);
  }

  // The repair's outcome: 0 and "" on success, else the failure's number and text.
  std::pair<int, std::string> Restore() {
    try {
      RestoreModuleSamples(Win("\\samples\\"), Win("\\Musics\\Menu.it"));
      return {0, ""};
    } catch (const IoError& e) {
      return {e.code(), e.what()};
    }
  }

  fs::path root_;
};

TEST_F(ModulesTest, RestoresRealModulesByteForByte) {
  if (!fs::is_directory(CorpusDir())) GTEST_SKIP() << "no module corpus at " << CorpusDir();
  int modules = 0, samples = 0;
  for (const auto& entry : fs::recursive_directory_iterator(CorpusDir())) {
    if (!entry.is_regular_file()) continue;
    SCOPED_TRACE(entry.path().filename().string());
    Split split = SplitModule(ReadAll(entry.path()));
    ASSERT_FALSE(split.samples.empty()) << "the module's tables are readable";
    fs::remove_all(root_ / "Musics");
    fs::remove_all(SamplesDir());
    Install(split.stripped, split.files);
    ASSERT_EQ(Restore(), std::make_pair(0, std::string()));
    EXPECT_EQ(ReadAll(ModuleFile()), split.original);
    ASSERT_EQ(Restore(), std::make_pair(0, std::string())) << "second run";
    EXPECT_EQ(ReadAll(ModuleFile()), split.original) << "second run";
    ++modules;
    samples += int(split.files.size());
  }
  EXPECT_GE(modules, 14);
  std::printf("restored %d samples in %d modules\n", samples, modules);
}

// The failures that end the repair, on a small real module with an 8-bit
// sample (16 bytes) and a 16-bit one (32 bytes, up to the end of the file).
TEST_F(ModulesTest, FailuresCarryTheirNumberAndKeepWhatWasWritten) {
  fs::path source = CorpusDir() / "test_test.it";
  if (!fs::exists(source)) GTEST_SKIP() << "no module corpus at " << CorpusDir();
  const Split base = SplitModule(ReadAll(source));
  ASSERT_EQ(base.samples.size(), 2u);
  const auto& first = base.samples[0];
  const auto& second = base.samples[1];
  ASSERT_EQ(first.dataSize, 16u);
  ASSERT_EQ(second.dataOffset + second.dataSize, base.original.size());

  struct Setup {
    Bytes module;
    std::map<std::string, Bytes> files;
  };
  struct Case {
    const char* what;
    std::function<void(Setup&)> arrange;  // before installing
    std::function<void(const fs::path& root)> disturb;  // after installing
    int code;
    const char* text;
    int restored;  // how many leading samples carry their data afterwards
  };
  const Case cases[] = {
      {"missing module", nullptr, [](const fs::path& root) { fs::remove(root / "Musics/Menu.IT"); }, 2, "File not found", 0},
      {"missing module folder", nullptr, [](const fs::path& root) { fs::remove_all(root / "Musics"); }, 3,
       "Invalid filename", 0},
      {"missing samples folder", nullptr, [](const fs::path& root) { fs::remove_all(root / "Samples"); }, 3,
       "Invalid filename", 0},
      {"missing sample file", [](Setup& s) { s.files.erase("SMP01.RAW"); }, nullptr, 2, "File not found", 1},
      {"read-only module", nullptr,
       [](const fs::path& root) { fs::permissions(root / "Musics/Menu.IT", fs::perms::owner_read); }, 5, "File access denied", 0},
      {"read-only sample file", nullptr,
       [](const fs::path& root) { fs::permissions(root / "Samples/SMP00.RAW", fs::perms::owner_read); }, 5,
       "File access denied", 0},
      {"offset tables past the end", [](Setup& s) { s.module.resize(200); }, nullptr, 100,
       "Read beyond end of file", 0},
      {"sample header past the end",
       [&](Setup& s) { PutU32(s.module, 192 + 3 + 4 * 3 + 4, uint32_t(s.module.size()) + 100); }, nullptr, 100,
       "Read beyond end of file", 1},
      // The name runs on past 12 characters to the end of the file, although a
      // length and a data offset could be read from the bytes it runs over.
      {"name without a terminating zero",
       [&](Setup& s) {
         uint32_t header = uint32_t(s.module.size());
         s.module.resize(s.module.size() + 100, 'A');
         PutU32(s.module, 192 + 3 + 4 * 3 + 4, header);
         s.files["AAAAAAAAAAAA"] = Bytes(4, 1);
       },
       nullptr, 100, "Read beyond end of file", 1},
      {"empty name with a positive length", [&](Setup& s) { PutName(s.module, second, ""); }, nullptr, 5,
       "File access denied", 1},
      {"name leading out of the samples folder",
       [&](Setup& s) { PutName(s.module, second, "..\\SMP01.RAW"); }, nullptr, 123, "I/O error 123", 1},
      {"empty sample file", [](Setup& s) { s.files["SMP01.RAW"].clear(); }, nullptr, 0, "", 1},
      {"sample file larger than its sample's data", [](Setup& s) { s.files["SMP00.RAW"].push_back(7); }, nullptr,
       223, "I/O error 223", 0},
      {"sample file that would lengthen the module", [](Setup& s) { s.files["SMP01.RAW"].push_back(7); }, nullptr,
       223, "I/O error 223", 1},
      {"no data: zero and negative lengths, files missing",
       [&](Setup& s) {
         PutU32(s.module, first.at + it::kSampleLength, 0x80000000);
         PutU32(s.module, second.at + it::kSampleLength, 0);
         s.files.clear();
       },
       nullptr, 0, "", 0},
      {"no samples", [](Setup& s) { s.module[it::kSampleCount] = 0; s.files.clear(); }, nullptr, 0, "", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(root_);
    fs::create_directories(root_);
    Setup setup{base.stripped, base.files};
    if (c.arrange) c.arrange(setup);
    Install(setup.module, setup.files);
    if (c.disturb) c.disturb(root_);
    EXPECT_EQ(Restore(), std::make_pair(c.code, std::string(c.text)));
    if (!fs::exists(ModuleFile())) continue;
    Bytes expected = setup.module;
    for (int i = 0; i < c.restored; ++i) {
      const auto& s = base.samples[i];
      std::copy_n(base.original.begin() + s.dataOffset, s.dataSize, expected.begin() + s.dataOffset);
    }
    EXPECT_EQ(ReadAll(ModuleFile()), expected);
    fs::permissions(ModuleFile(), fs::perms::owner_all);
  }
}

TEST_F(ModulesTest, OneFileServesEverySampleThatNamesIt) {
  fs::path source = CorpusDir() / "test_test.it";
  if (!fs::exists(source)) GTEST_SKIP() << "no module corpus at " << CorpusDir();
  Split split = SplitModule(ReadAll(source));
  const auto& first = split.samples[0];
  const auto& second = split.samples[1];
  PutName(split.stripped, first, "same.raw");
  PutName(split.stripped, second, "Same.Raw");
  Bytes shared = split.files["SMP00.RAW"];
  Install(split.stripped, {{"SAME.RAW", shared}});
  ASSERT_EQ(Restore(), std::make_pair(0, std::string()));
  Bytes expected = split.stripped;
  std::copy(shared.begin(), shared.end(), expected.begin() + first.dataOffset);
  std::copy(shared.begin(), shared.end(), expected.begin() + second.dataOffset);
  EXPECT_EQ(ReadAll(ModuleFile()), expected);
}

// A compressed sample may fill the module up to the next sample's data, and
// not one byte further.
TEST_F(ModulesTest, CompressedSampleMayNotReachTheNextSamplesData) {
  fs::path source = CorpusDir() / "data_test.it";
  if (!fs::exists(source)) GTEST_SKIP() << "no module corpus at " << CorpusDir();
  Split split = SplitModule(ReadAll(source));
  ASSERT_TRUE(split.samples[0].flags & it::kSampleCompressed);
  uint64_t room = split.samples[1].dataOffset - split.samples[0].dataOffset;

  split.files["SMP00.RAW"].resize(room, 0x55);
  Install(split.stripped, split.files);
  ASSERT_EQ(Restore(), std::make_pair(0, std::string()));

  split.files["SMP00.RAW"].push_back(0x55);
  Install(split.stripped, split.files);
  EXPECT_EQ(Restore(), std::make_pair(223, std::string("I/O error 223")));
  EXPECT_EQ(ReadAll(ModuleFile()), split.stripped);
}

// The packager ships only what the repair writes back: a module either comes
// back whole from its stripped form and sample files, or the packager refuses
// it, and then the repair would have refused the data the packager measured.
// Two 8-bit samples of 100 bytes, the second's data right after the first's;
// the first is made compressed, one block whose byte count is set per case.
TEST_F(ModulesTest, WhatThePackagerStripsTheRepairWritesBack) {
  pack::ItModule song;
  song.orders = {0};
  song.patterns.resize(1);
  for (const char* name : {"A.RAW", "B.RAW"}) {
    pack::ItSample& s = song.samples.emplace_back();
    s.dosName = name;
    s.data.assign(100, uint8_t(name[0]));
  }
  const Bytes plain = pack::WriteItModule(song);
  it::ByteReader reader(plain);
  const it::Tables tables = it::ReadTables(reader);
  const it::SampleHeader first = it::ReadSample(reader, tables, 0);

  struct Case {
    const char* what;
    uint16_t blockBytes;  // the first sample's only block, after its count
    std::function<void(Bytes&)> arrange;
    bool refused;
  };
  const Case cases[] = {
      {"a block that ends where the next sample's data begins", 98, nullptr, false},
      {"a block that runs one byte into the next sample's data", 99, nullptr, true},
      {"a block over the place of a pattern", 98,
       [&](Bytes& m) { le::put32(&m[tables.PatternEntry(0)], first.dataOffset + 50); }, true},
      {"a block over the song message", 98,
       [&](Bytes& m) {
         m[it::kSpecial] |= 1;
         le::put16(&m[it::kMessageLength], 10);
         le::put32(&m[it::kMessageOffset], first.dataOffset + 60);
       },
       true},
      {"an empty message placed over the block", 98, [&](Bytes& m) {
         le::put32(&m[it::kMessageOffset], first.dataOffset + 60);
       }, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Bytes module = plain;
    module[first.at + it::kSampleFlags] |= it::kSampleCompressed;
    le::put16(&module[first.dataOffset], c.blockBytes);
    if (c.arrange) c.arrange(module);
    pack::SampleStore store;
    if (c.refused) {
      EXPECT_THROW(store.Strip(module, "m.it"), pack::StripError);
      it::ByteReader measured(module);
      const uint64_t size = it::SampleDataSize(measured, it::ReadSample(measured, tables, 0)).value();
      Bytes stripped = module;
      const auto data = module.begin() + first.dataOffset;
      std::fill_n(stripped.begin() + first.dataOffset, size, 0);
      Install(stripped, {{"A.RAW", Bytes(data, data + size)}});
      EXPECT_EQ(Restore(), std::make_pair(223, std::string("I/O error 223")));
      continue;
    }
    const Bytes stripped = store.Strip(module, "m.it");
    std::map<std::string, Bytes> files;
    for (const pack::SampleFile& f : store.Files()) files[f.name] = f.data;
    Install(stripped, files);
    EXPECT_EQ(Restore(), std::make_pair(0, std::string()));
    EXPECT_EQ(ReadAll(ModuleFile()), module);
  }
}

// In a child process: the repair with 256 MiB more address space than is in use.
[[noreturn]] void RestoreWithCappedMemory(const std::string& samplesFolder, const std::string& modulePath) {
  long pages = 0;
  std::ifstream("/proc/self/statm") >> pages;
  rlim_t cap = rlim_t(pages) * sysconf(_SC_PAGESIZE) + (rlim_t{256} << 20);
  rlimit limit{cap, cap};
  setrlimit(RLIMIT_AS, &limit);
  try {
    RestoreModuleSamples(samplesFolder, modulePath);
  } catch (const OutOfMemoryError& e) {
    std::fprintf(stderr, "%s\n", e.what());
    _exit(0);
  }
  _exit(1);
}

// A sample file whose buffer cannot be had ends the repair with "Out of
// memory" after the samples before it; run in a forked child whose address
// space is capped, with sparse files so that no disk space is used.
TEST_F(ModulesTest, BufferThatCannotBeAllocated) {
  fs::path source = CorpusDir() / "test_test.it";
  if (!fs::exists(source)) GTEST_SKIP() << "no module corpus at " << CorpusDir();
  Split split = SplitModule(ReadAll(source));
  const auto& second = split.samples[1];
  constexpr uint32_t kPoints = 0x20000000;  // 16-bit: 1 GiB of data
  PutU32(split.stripped, second.at + it::kSampleLength, kPoints);
  Install(split.stripped, split.files);
  fs::resize_file(ModuleFile(), second.dataOffset + 2ull * kPoints);
  fs::resize_file(SamplesDir() / "SMP01.RAW", 2ull * kPoints);

  EXPECT_EXIT(RestoreWithCappedMemory(Win("\\samples\\"), Win("\\Musics\\Menu.it")),
      testing::ExitedWithCode(0), "Out of memory");
  Bytes head(split.original.begin(), split.original.begin() + second.dataOffset);
  Bytes restored(head.size());
  std::ifstream(ModuleFile(), std::ios::binary).read(reinterpret_cast<char*>(restored.data()), restored.size());
  PutU32(restored, second.at + it::kSampleLength, second.length);
  EXPECT_EQ(restored, head) << "the first sample keeps its data";
}

}  // namespace
