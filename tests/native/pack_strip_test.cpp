// Sample stripping: stripped modules plus their sample files must give back the
// original modules when each file is written at its sample's data offset.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>

#include <strings.h>

#include "modules/it_format.h"
#include "demo/demo_game.h"
#include "tools/morvik-pack/it_writer.h"
#include "tools/morvik-pack/sample_strip.h"
#include "platform/little_endian.h"

namespace {

using ace::Bytes;

// The headers come in the order of the module's sample table. Each carries its own position and
// its data offset, which the helpers below use to reach into the raw bytes.
std::vector<it::SampleHeader> Samples(const Bytes& m) {
  it::ByteReader module(m);
  const it::Tables tables = it::ReadTables(module);
  std::vector<it::SampleHeader> samples;
  for (uint32_t i = 0; i < tables.samples; ++i) samples.push_back(it::ReadSample(module, tables, i));
  return samples;
}

// Reads up to the first zero byte, so the name field has to be terminated within the module.
std::string NameAt(const Bytes& m, size_t header) {
  return reinterpret_cast<const char*>(&m[header + it::kSampleFileName]);
}

// Re-insertion as the installer does it: the whole named file at the data
// offset, the name matched without regard to letter case.
Bytes Restore(Bytes m, const std::vector<pack::SampleFile>& files) {
  // All headers are read before the first copy, so writing sample data into m cannot disturb the
  // loop.
  for (const it::SampleHeader& s : Samples(m)) {
    if (!s.Restored()) continue;
    const std::string name = NameAt(m, s.at);
    // The first match wins. This gives the right data only while no two files have names that
    // differ in letter case alone, which SampleStore has to ensure.
    auto file = std::find_if(files.begin(), files.end(), [&](const pack::SampleFile& f) { return strcasecmp(f.name.c_str(), name.c_str()) == 0; });
    if (file == files.end()) ADD_FAILURE() << "no sample file " << name;
    else std::copy(file->data.begin(), file->data.end(), m.begin() + s.dataOffset);
  }
  return m;
}

// Puts back the original name fields of renamed samples, the one place a
// restored module may differ.
Bytes WithOriginalNames(Bytes restored, const Bytes& original) {
  // The positions come from the original module and are used in the restored one, which works
  // because stripping overwrites bytes in place and moves nothing.
  for (const it::SampleHeader& s : Samples(original)) {
    const size_t field = s.at + it::kSampleFileName;
    std::copy_n(original.begin() + field, it::kSampleFileNameWidth + 1, restored.begin() + field);
  }
  return restored;
}

pack::ItSample Sample(const std::string& name, Bytes data, bool is16Bit = false) {
  pack::ItSample s;
  s.dosName = name;
  s.data = std::move(data);
  s.is16Bit = is16Bit;
  return s;
}

// Builds a small module around the samples: one order that plays pattern 0, and one pattern left
// at its defaults.
Bytes Module(std::vector<pack::ItSample> samples) {
  pack::ItModule m;
  m.orders = {0};
  m.patterns.resize(1);
  m.samples = std::move(samples);
  return pack::WriteItModule(m);
}

TEST(PackStrip, DemoModulesShareFilesAndComeBackExactly) {
  pack::SampleStore store;
  std::vector<std::pair<Bytes, Bytes>> modules;  // original, stripped
  size_t samples = 0;
  for (const pack::DemoFile& f : pack::DemoGameFiles()) {
    if (f.path.find(".txt") != std::string::npos) continue;
    // One store takes all ten modules, so samples can be shared between modules and not just
    // within one.
    modules.emplace_back(f.data, store.Strip(f.data, f.path));
    samples += Samples(f.data).size();
  }
  ASSERT_EQ(modules.size(), 10u);
  EXPECT_TRUE(store.Warnings().empty());
  // Fewer files than samples shows that sharing took place; the exact count follows.
  EXPECT_LT(store.Files().size(), samples);
  EXPECT_EQ(store.Files().size(), 22u);
  for (const pack::SampleFile& f : store.Files())  // every demo sample sounds
    EXPECT_TRUE(std::any_of(f.data.begin(), f.data.end(), [](uint8_t b) { return b != 0; })) << f.name;
  for (const auto& [original, stripped] : modules) {
    // Without this check, a Strip that returned its input unchanged would still pass the round
    // trip below.
    EXPECT_NE(stripped, original);
    it::ByteReader reader(stripped);
    for (const it::SampleHeader& s : Samples(stripped)) {
      const auto data = stripped.begin() + s.dataOffset;
      // The size is worked out from the stripped module, so zeroing the data must leave the sample
      // headers intact; value() throws if no size can be found.
      const uint64_t size = it::SampleDataSize(reader, s).value();
      EXPECT_TRUE(std::all_of(data, data + size, [](uint8_t b) { return b == 0; }));
    }
    EXPECT_EQ(Restore(stripped, store.Files()), original);
  }
}

TEST(PackStrip, OneNameNeverHoldsTwoContents) {
  pack::SampleStore store;
  // The two kicks have equal data and names that differ only in case, so they share one file and
  // the module comes back exactly.
  const Bytes first = Module({Sample("KICK.RAW", {1, 2, 3}), Sample("kick.raw", {1, 2, 3})});
  // Each sample here needs a new name: the first clashes with KICK.RAW but has other data, the
  // second has no name, and the third is a Windows device name. That makes three warnings and,
  // with the shared kick, four files.
  const Bytes second = Module({Sample("Kick.raw", {9, 9, 9, 9}, true), Sample("", {5}), Sample("CON.RAW", {6})});
  const Bytes a = store.Strip(first, "first.it");
  const Bytes b = store.Strip(second, "second.it");
  std::set<std::string> names;
  for (const auto& f : store.Files()) names.insert(f.name);
  EXPECT_EQ(names.size(), store.Files().size());
  EXPECT_EQ(store.Files().size(), 4u);  // the two equal kicks share one file
  EXPECT_EQ(store.Warnings().size(), 3u);
  EXPECT_EQ(Restore(a, store.Files()), first);
  const Bytes restored = Restore(b, store.Files());
  // The renamed samples have new name fields, so the module differs; the next check shows that
  // nothing else does.
  EXPECT_NE(restored, second);
  EXPECT_EQ(WithOriginalNames(restored, second), second);
  for (const it::SampleHeader& s : Samples(b)) EXPECT_TRUE(pack::IsSafeSampleName(NameAt(b, s.at))) << NameAt(b, s.at);
}

TEST(PackStrip, ExistingFilesKeepTheirNames) {
  pack::SampleStore store;
  // An existing file takes part in name and content matching but is not listed in Files(), which
  // holds just the new ones.
  store.AddExisting("BASS.RAW", {7, 7});
  const Bytes original = Module({Sample("BASS.RAW", {7, 7}), Sample("bass.RAW", {1})});
  const Bytes stripped = store.Strip(original, "m.it");
  ASSERT_EQ(store.Files().size(), 1u);  // the equal one uses the existing file
  // The name equals BASS.RAW but for case while the data differ, so the sample had to be renamed.
  EXPECT_NE(store.Files()[0].name, "bass.RAW");
  std::vector<pack::SampleFile> all = store.Files();
  // Restore searches only the list it is given, so the existing file is added by hand.
  all.push_back({"BASS.RAW", {7, 7}});
  EXPECT_EQ(WithOriginalNames(Restore(stripped, all), original), original);
}

TEST(PackStrip, SafeNames) {
  // Twelve characters are the limit. A device name is refused with or without an extension, but
  // CONSOLE passes because it merely begins with one.
  const struct { const char* name; bool safe; } cases[] = {
      {"KICK.RAW", true}, {"a b.smp", true}, {"123456789012", true}, {"", false}, {"1234567890123", false},
      {"CON", false}, {"con.raw", false}, {"LPT1.X", false}, {"..", false}, {"A/B", false}, {"A\\B", false},
      {"C:X", false}, {"A*", false}, {"TRAIL.", false}, {"TRAIL ", false}, {"\x01X", false}, {"CONSOLE", true},
  };
  for (const auto& c : cases) EXPECT_EQ(pack::IsSafeSampleName(c.name), c.safe) << c.name;
}

TEST(PackStrip, BrokenModulesAreClearErrors) {
  Bytes m = Module({Sample("A.RAW", Bytes(100, 1))});
  pack::SampleStore store;
  // A hundred bytes end inside the fixed IT header, before the tables can be read.
  EXPECT_THROW(store.Strip(Bytes(m.begin(), m.begin() + 100), "short.it"), pack::StripError);
  Bytes cut(m.begin(), m.end() - 1);
  EXPECT_THROW(store.Strip(cut, "cut.it"), pack::StripError);
  Bytes far = m;
  // Added in 32 bits, this offset and the 100 data bytes wrap round to 84, which would look like a
  // place inside the module. The range check must not overflow.
  le::put32(&far[Samples(m)[0].at + it::kSampleDataOffset], 0xFFFFFFF0u);
  EXPECT_THROW(store.Strip(far, "far.it"), pack::StripError);
}

Bytes ReadFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), {});
}

// Real modules, compressed and stereo samples among them.
TEST(PackStrip, CorpusModulesComeBack) {
  // MORVIK_CORPUS_DIR is set by the build; without the corpus the test is skipped, not failed.
  const std::filesystem::path dir = std::filesystem::path(MORVIK_CORPUS_DIR) / "it";
  if (!std::filesystem::exists(dir)) GTEST_SKIP() << "corpus not found at " << dir;
  pack::SampleStore store;
  std::vector<std::pair<Bytes, Bytes>> modules;
  for (const char* name : {"TUTE.IT", "data_m_4th_Symmetriad.it", "data_m_Fight2.it", "data_stereo.it", "data_test.it",
                           "test_test.it", "moon-ash.it", "eaunder.it", "snipers.it", "fixture.it"}) {
    const Bytes original = ReadFile(dir / name);
    // ReadFile gives empty bytes for a missing file, so this names the absent module before Strip
    // is called on nothing.
    ASSERT_FALSE(original.empty()) << name;
    modules.emplace_back(original, store.Strip(original, name));
  }
  // Guards against a run that strips little or nothing and so passes the round trip trivially.
  // Real modules may have samples renamed, hence the comparison with the original name fields put
  // back.
  EXPECT_GT(store.Files().size(), 100u);
  for (const auto& [original, stripped] : modules)
    EXPECT_EQ(WithOriginalNames(Restore(stripped, store.Files()), original), original);
}

}  // namespace
