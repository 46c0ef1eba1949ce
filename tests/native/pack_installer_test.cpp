// The packaging as a whole: a game folder becomes an installer whose payload,
// cut at the stub's end, the extraction library tests and extracts, and whose
// stripped modules the module repair makes whole again.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "modules/restore_samples.h"
#include "ace/encode/archive_writer.h"
#include "demo/demo_game.h"
#include "tools/morvik-pack/game_folder.h"
#include "tools/morvik-pack/it_writer.h"
#include "pkr/unace.h"
#include "contract/installer.h"

namespace {

namespace fs = std::filesystem;
using ace::Bytes;

// Creates the parent folders first, so callers can write nested paths below a folder that does not
// exist yet. The stream is a temporary and closes at the end of the statement, so the data can be
// read back at once.
void Write(const fs::path& path, const Bytes& data) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(data.data()), std::streamsize(data.size()));
}

// A file that cannot be opened reads as empty, just like a file of no bytes, so a comparison with
// empty contents does not show that the file exists.
Bytes Read(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), {});
}

// Turns a stored name into one the native file system splits into folders: "Musics\Menu.it"
// becomes "Musics/Menu.it".
fs::path Native(const std::string& stored) {
  std::string s = stored;
  for (char& c : s)
    if (c == '\\') c = '/';
  return s;
}

// The folder name joins the process id and the test name, so tests running at the same time do not
// share files.
class PackInstaller : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = fs::temp_directory_path() /
          ("pack_installer_" + std::to_string(getpid()) + "_" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir);
  }
  void TearDown() override { fs::remove_all(dir); }

  // A game folder with the ten modules (small ones unless `demo`) and three programs.
  void MakeGame(bool demo) {
    if (demo) {
      for (const pack::DemoFile& f : pack::DemoGameFiles()) Write(dir / "game" / f.path, f.data);
    } else {
      // The names begin with a separator. Here module + 1 skips it, because joining an absolute
      // path with / would discard dir; the repair in the demo test appends the name to a folder as
      // it stands and needs it.
      for (const char* module : contract::kRepairedModules) {
        pack::ItModule m;
        m.orders = {0};
        m.patterns.resize(1);
        m.samples.resize(1);
        m.samples[0].dosName = "TONE.RAW";
        m.samples[0].data.assign(300, 7);
        Write(dir / "game" / Native(module + 1), pack::WriteItModule(m));
      }
    }
    for (const char* program : {"Morvik.exe", "SETUP.EXE", "uninstall.exe"}) Write(dir / "game" / program, {'M', 'Z', 1, 2, 3});
  }

  fs::path dir;
};

// Notices the library sends while testing: the CRC result of each entry.
int crcFailures = 0, crcChecked = 0;
// Answers yes to each notice, so the run goes on after a bad entry and the counters cover the
// whole archive.
int ACE_API OnState(ace_abi::Notice* n) {
  if (n->kind == ace_abi::kKindCrcCheck) {
    ++crcChecked;
    if (!n->crcOk) ++crcFailures;
  }
  return ace_abi::kAnswerYes;
}
int ACE_API Answer(ace_abi::Notice*) { return ace_abi::kAnswerYes; }

TEST_F(PackInstaller, DemoInstallerExtractsAndItsModulesComeBack) {
  MakeGame(true);
  const pack::GameFolder game = pack::ReadGameFolder(dir / "game");
  // Samples with equal contents share one stored file, so this counts distinct files, not the
  // samples in the ten modules.
  EXPECT_EQ(game.samplesStored, 22u);
  Bytes installer(contract::kPayloadOffset, 0);
  installer[0] = 'M', installer[1] = 'Z';
  const Bytes archive = ace::write_archive(game.entries);
  installer.insert(installer.end(), archive.begin(), archive.end());

  // As the installer does: the bytes from the stub's end into a file of their own.
  const fs::path payload = dir / "temp.ace";
  // The cut is right only because the archive was appended at exactly kPayloadOffset.
  Write(payload, Bytes(installer.begin() + contract::kPayloadOffset, installer.end()));
  ace_abi::InitRecord init{};
  init.maxArchiveScanBytes = contract::kArchiveScanBytes;
  init.fileBufferSize = contract::kFileBufferSize;
  init.errorCallback = init.requestCallback = init.infoCallback = Answer;
  init.stateCallback = OnState;
  ASSERT_EQ(ACEInitDll(&init), ace_abi::kOk);
  ace_abi::TestRecord test{};
  test.files.fileList = "*";
  // The counters are globals that OnState only ever adds to. They are cleared here and checked
  // before ACEExtract runs, which reports through the same callback.
  crcFailures = crcChecked = 0;
  EXPECT_EQ(ACETest(payload.c_str(), &test), ace_abi::kOk);
  EXPECT_EQ(crcFailures, 0);
  // 36 files in all. Folder entries bring no CRC result and are not counted.
  EXPECT_EQ(crcChecked, 10 + 22 + 4);  // modules, samples, the programs and the read-me

  const fs::path install = dir / "install";
  fs::create_directories(install);
  ace_abi::ExtractRecord extract{};
  extract.files.fileList = "*";
  extract.destinationDir = install.c_str();
  ASSERT_EQ(ACEExtract(payload.c_str(), &extract), ace_abi::kOk);
  for (const ace::ArchiveEntry& e : game.entries) {
    EXPECT_TRUE(fs::exists(install / Native(e.name))) << e.name;
    // Files the packager left unchanged are read from the game folder while packed.
    if (!e.is_folder) {
      // At this point the modules are still stripped, so they are compared with the packed bytes,
      // not with the demo originals.
      EXPECT_TRUE(Read(install / Native(e.name)) == (e.source.empty() ? e.data : Read(e.source))) << e.name;
    }
  }

  // The run's module repair, with the names it uses, gives back every original.
  for (const char* module : contract::kRepairedModules)
    RestoreModuleSamples(install.string() + "\\samples\\", install.string() + module);
  // Whole files must match, with no allowance for changed sample names: packing the demo modules
  // renames no sample.
  for (const pack::DemoFile& f : pack::DemoGameFiles())
    EXPECT_TRUE(Read(install / f.path) == f.data) << f.path;
}

TEST_F(PackInstaller, SameFolderSameArchive) {
  MakeGame(false);
  // Each call reads the folder from disk again, so listing, stripping and writing must all be
  // repeatable, whatever order the file system lists names in.
  const Bytes first = ace::write_archive(pack::ReadGameFolder(dir / "game").entries);
  const Bytes second = ace::write_archive(pack::ReadGameFolder(dir / "game").entries);
  EXPECT_TRUE(first == second);
}

TEST_F(PackInstaller, ProblemsAreClearErrors) {
  // Each spoil function damages a fresh small game, and message is a part of the expected error
  // text. README and readme are two files only on a file system that tells letter case apart.
  const struct {
    const char* what;
    std::function<void(const fs::path& game)> spoil;
    const char* message;
  } cases[] = {
      {"missing folder", [](const fs::path& g) { fs::remove_all(g); }, "no such folder"},
      {"missing module", [](const fs::path& g) { fs::remove(g / "Themes/space/music_2.it"); }, "module missing"},
      {"module cut short", [](const fs::path& g) { fs::resize_file(g / "Musics/Menu.it", 100); }, "Musics\\Menu.it"},
      {"over-long name", [](const fs::path& g) { Write(g / "Musics" / std::string(201, 'x'), {1}); }, "longer than"},
      {"name Windows refuses", [](const fs::path& g) { Write(g / "a:b.txt", {1}); }, "Windows cannot use"},
      {"names equal but for case", [](const fs::path& g) { Write(g / "README", {1}), Write(g / "readme", {2}); }, "letter case"},
      {"samples is a file", [](const fs::path& g) { Write(g / "samples", {1}); }, "not a folder"},
  };
  for (const auto& c : cases) {
    // Clears what the case before left behind; MakeGame then builds the folders anew through
    // Write.
    fs::remove_all(dir);
    MakeGame(false);
    c.spoil(dir / "game");
    try {
      pack::ReadGameFolder(dir / "game");
      ADD_FAILURE() << c.what << ": no error";
    } catch (const pack::PackError& e) {
      EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << c.what << ": " << e.what();
    }
  }
  // Tests the limit from both sides: one byte less than kPayloadOffset is refused, exactly that
  // length is accepted.
  Write(dir / "stub.exe", Bytes(contract::kPayloadOffset - 1, 0));
  EXPECT_THROW(pack::ReadStub(dir / "stub.exe"), pack::PackError);
  Write(dir / "stub.exe", Bytes(contract::kPayloadOffset, 0));
  EXPECT_EQ(pack::ReadStub(dir / "stub.exe").size(), contract::kPayloadOffset);
}

}  // namespace
