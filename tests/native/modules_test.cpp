// Re-inserting raw sample files into Impulse Tracker modules, on real modules
// and on the failures that end the repair.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "modules/restore_samples.h"
#include "modules/sample_table.h"
#include "platform/errors.h"

namespace fs = std::filesystem;

namespace {

using Bytes = std::vector<uint8_t>;

Bytes ReadAll(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), {});
}

void WriteAll(const fs::path& path, const Bytes& bytes) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

void PutU32(Bytes& bytes, uint64_t offset, uint32_t value) {
  for (int i = 0; i < 4; ++i) bytes[offset + i] = uint8_t(value >> (8 * i));
}

void PutName(Bytes& bytes, const it::SampleEntry& s, const std::string& name) {
  for (int i = 0; i < 13; ++i) bytes[s.header + it::kSampleFileName + i] = i < int(name.size()) ? name[i] : 0;
}

fs::path CorpusDir() { return fs::path(MORVIK_CORPUS_DIR) / "it"; }

// A module as the package keeps it: every sample that has data gets a name of
// its own (real modules share names or leave them empty), its data goes to a
// file of that name in other letter case, and the data in the module is zeroed.
struct Split {
  Bytes original;  // the module with the new names and its data in place
  Bytes stripped;
  std::map<std::string, Bytes> files;
  std::vector<it::SampleEntry> samples;
};

Split SplitModule(const Bytes& module) {
  Split split{module, {}, {}, {}};
  auto table = it::ReadSampleTable(module);
  EXPECT_TRUE(table) << "the module's tables are readable";
  if (!table) return split;
  split.samples = *table;
  for (size_t i = 0; i < split.samples.size(); ++i) {
    const auto& s = split.samples[i];
    if (s.length <= 0) continue;
    std::string number = std::to_string(i);
    if (number.size() < 2) number.insert(0, 1, '0');
    PutName(split.original, s, "Smp" + number + ".Raw");
    auto data = split.original.begin() + s.dataOffset;
    split.files["SMP" + number + ".RAW"] = Bytes(data, data + s.dataSize);
  }
  split.stripped = split.original;
  for (const auto& s : split.samples) {
    if (s.length > 0) std::fill_n(split.stripped.begin() + s.dataOffset, s.dataSize, 0);
  }
  return split;
}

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
  for (const auto& entry : fs::directory_iterator(CorpusDir())) {
    SCOPED_TRACE(entry.path().filename().string());
    Split split = SplitModule(ReadAll(entry.path()));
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
  EXPECT_GE(modules, 13);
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
         PutU32(s.module, first.header + it::kSampleLength, 0x80000000);
         PutU32(s.module, second.header + it::kSampleLength, 0);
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

}  // namespace
