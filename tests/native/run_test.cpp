// The installation run as a whole, natively: a demo installer's payload
// extracted through the real library (started from its image like the
// installer does), the modules repaired, the links saved as .lnk files, the
// configuration program's start recorded, and what the view was shown.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "app/install_rules.h"
#include "app/messages.h"
#include "contract/installer.h"
#include "app/run.h"
#include "toolkit/cp1250.h"
#include "links/shortcut.h"
#include "ace/encode/archive_writer.h"
#include "demo/demo_game.h"
#include "tools/morvik-pack/game_folder.h"
#include "platform/errors.h"
#include "platform/win32.h"
#include "tests/native/file_fixture.h"

namespace {

namespace fs = std::filesystem;
using Step = InstallView::Step;
using tk::operator""_1250;

// Everything the run shows, in order, one line per call.
class RecordingView : public InstallView {
 public:
  // Holds step marks and CRC lines only. Progress, repaints and errors go to the other lists, so a
  // test can compare the end of this one exactly.
  std::vector<std::string> log;
  std::vector<std::string> errors;  // "title: text"
  std::vector<int32_t> positions;
  std::vector<std::string> marksAndPaints;  // "done N" and "paint", in order

  void MarkDone(Step step) override {
    log.push_back("done " + std::to_string(int(step)));
    marksAndPaints.push_back(log.back());
  }
  void SetProgress(int32_t position) override { positions.push_back(position); }
  void ShowEntry(const std::string& fileName, const std::string& crcText) override {
    // A call with empty CRC text leaves no line, so the number of CRC lines equals the number of
    // entries reported with a result.
    if (!crcText.empty()) log.push_back(crcText + " " + fileName);
  }
  void Refresh() override {
    // Repaints in a row count as one, so the tests fix where a paint falls between marks, not how
    // often the run repaints.
    if (marksAndPaints.empty() || marksAndPaints.back() != "paint") marksAndPaints.push_back("paint");
  }
  void ShowError(const std::string& text, const std::string& title) override {
    errors.push_back(title + ": " + text);
  }
};

using fixture::ProgramPath;
using fixture::ReadAll;

constexpr char kShellFolders[] = "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders";

void SetShellFolder(const char* name, const std::string& folder) {
  HKEY key = nullptr;
  RegCreateKeyExA(HKEY_CURRENT_USER, kShellFolders, 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS, nullptr, &key,
                  nullptr);
  // The size given for a REG_SZ value must count its terminating zero, so one is appended here and
  // data.size() includes it.
  const std::string data = folder + '\0';
  RegSetValueExA(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(data.data()), DWORD(data.size()));
  RegCloseKey(key);
}

// Public: the failure table's cases arrange the fixture.
class InstallRun : public ::testing::Test {
 public:
  // The looping tests also call this themselves, after TearDown, so everything a case can change
  // has to be set afresh here.
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("morvik-run-" + std::to_string(getpid()));
    fs::remove_all(dir_);
    fs::create_directories(dir_ / "temp");
    fs::create_directories(dir_ / "Games");  // the folder itself is the run's to make
    // Links and started programs are compared as whole lists, so nothing may remain from an
    // earlier case. The registry is cleared before SetShellFolder writes to it; the other order
    // would lose both folders.
    win32shim::ResetRegistry();
    win32shim::ResetShell();
    CoInitialize(nullptr);
    SetShellFolder("Programs", ProgramPath(dir_ / "Start Menu/Programs"));
    SetShellFolder("Desktop", ProgramPath(dir_ / "Desktop"));
    fs::create_directories(dir_ / "Desktop");
    fs::create_directories(dir_ / "Start Menu/Programs");
    savedCwd_ = fs::current_path();
    folder_ = ProgramPath(dir_ / "Games/Morvik Demo");
    view_ = RecordingView{};
    inputs_ = RunInputs{};
    // Reads folder_ at each call, so a case may change folder_ after SetUp and the run still sees
    // the new value.
    inputs_.folder = [this] { return folder_; };
    inputs_.installerPath = Utf16(ProgramPath(dir_ / "setup.exe"));
  }
  void TearDown() override {
    // COM objects have to be released while COM is still initialized, so this goes before
    // CoUninitialize.
    ReleaseShortCutState();
    CoUninitialize();
    win32shim::ResetShell();
    // Leaves dir_ before it is removed, so the process is not left standing in a deleted folder.
    fs::current_path(savedCwd_);
    // temp_directory_path() follows TMPDIR, which Run() points into dir_. Left set, it would make
    // the next SetUp look for its temporary folder inside the one deleted below.
    unsetenv("TMPDIR");
    fs::remove_all(dir_);
  }

  // Widens byte by byte, which is right for ASCII only; a byte above 0x7F would not become the
  // character it stands for in a code page.
  static std::u16string Utf16(const std::string& ascii) { return {ascii.begin(), ascii.end()}; }

  // The demo game's installer: a stand-in stub of contract::kPayloadOffset bytes, the
  // archive after it. Packed once: every case installs the same game.
  static const std::string& DemoInstaller() {
    static const std::string installer = [] {
      const fs::path game = fs::temp_directory_path() / ("morvik-run-game-" + std::to_string(getpid()));
      for (const pack::DemoFile& f : pack::DemoGameFiles()) {
        fs::create_directories((game / f.path).parent_path());
        std::ofstream(game / f.path, std::ios::binary)
            .write(reinterpret_cast<const char*>(f.data.data()), std::streamsize(f.data.size()));
      }
      // These three are not among DemoGameFiles(), so they are added by hand. With the read-me
      // they make the last 4 of the 36 CRC lines expected below.
      for (const char* program : {"Morvik.exe", "setup.exe", "uninstall.exe"}) std::ofstream(game / program) << "MZ";
      ace::ArchiveOptions fast;
      fast.level = 0;
      const ace::Bytes archive = ace::write_archive(pack::ReadGameFolder(game).entries, fast);
      fs::remove_all(game);
      // The filler is exactly kPayloadOffset bytes long, so the archive's first byte lands at that
      // offset. One byte less in the whole file than this offset means no payload at all.
      std::string bytes(contract::kPayloadOffset, '\0');
      return bytes.append(archive.begin(), archive.end());
    }();
    return installer;
  }

  void WriteInstaller(const std::function<void(std::string&)>& spoil = nullptr) {
    // A copy, so that spoil changes this case's installer and not the static one shared by all
    // cases.
    std::string installer = DemoInstaller();
    if (spoil) spoil(installer);
    std::ofstream(dir_ / "setup.exe", std::ios::binary) << installer;
  }

  RunOutcome Run() {
    // Set before the library is started and the payload copied, so that temp.ace and pkr.dll
    // appear under dir_, where the tests look for them.
    setenv("TMPDIR", (dir_ / "temp").c_str(), 1);
    // ASSERT_ macros need a void function; ADD_FAILURE records the failure and still lets this one
    // return an outcome.
    if (extractor_.StartExtractor() != unacev2::StartResult::Started) ADD_FAILURE() << "library not started";
    return RunInstallation(inputs_, view_, extractor_);
  }

  // Fixed to the folder SetUp chooses; it does not follow folder_. A test that installs elsewhere
  // has to build its own path.
  fs::path Installed(const std::string& relative) const { return dir_ / "Games/Morvik Demo" / relative; }

  fs::path dir_, savedCwd_;
  std::string folder_;
  RunInputs inputs_;
  RecordingView view_;
  // SetUp does not replace it, so the passes of a looping test start the same loader again for
  // each run.
  unacev2::Loader extractor_;
};

TEST_F(InstallRun, InstallsTheGameAndCleansUp) {
  for (const bool desktop : {true, false}) {
    SCOPED_TRACE(desktop ? "with the desktop link" : "without it");
    // gtest has already run SetUp once. Each pass undoes the previous state and builds a new one,
    // and gtest's own TearDown clears up after the last pass.
    TearDown();
    SetUp();
    WriteInstaller();
    inputs_.desktopLink = desktop;
    ASSERT_EQ(Run(), RunOutcome::Finished);
    // The streamed part is evaluated only when the check fails, so front() is not called on an
    // empty list.
    EXPECT_TRUE(view_.errors.empty()) << view_.errors.front();

    for (const pack::DemoFile& f : pack::DemoGameFiles())
      EXPECT_EQ(ReadAll(Installed(f.path)), std::string(f.data.begin(), f.data.end())) << f.path;

    std::vector<std::string> links;
    for (const win32shim::SavedLink& link : win32shim::SavedLinks()) {
      EXPECT_EQ(link.result, S_OK) << link.path;
      const std::string folder = link.path.substr(0, link.path.find_last_of('\\'));
      // Keeps the last folder, the link's name and the target below folder_: a path ending in
      // \Morvik\Mor-vik.lnk with target folder_ + \Morvik.exe becomes "Morvik\Mor-vik.lnk ->
      // \Morvik.exe".
      links.push_back(folder.substr(folder.find_last_of('\\') + 1) + "\\" + link.path.substr(folder.size() + 1) +
                      " -> " + link.target.substr(folder_.size()));
    }
    // Order and spelling both count: the link's target is "Setup.exe", while the program started
    // below is "setup.exe".
    std::vector<std::string> expected = {
        "Morvik\\Mor-vik.lnk -> \\Morvik.exe",
        "Morvik\\Indítási opciók.lnk -> \\Setup.exe"_1250,
        "Morvik\\OlvassEl információk.lnk -> \\olvassel.txt"_1250,
        "Morvik\\Eltávolítás.lnk -> \\uninstall.exe"_1250,
    };
    if (desktop) expected.push_back("Desktop\\Mor-vik.lnk -> \\Morvik.exe");
    EXPECT_EQ(links, expected);

    ASSERT_EQ(win32shim::StartedPrograms().size(), 1u);
    const win32shim::StartedProgram& started = win32shim::StartedPrograms()[0];
    EXPECT_EQ(started.commandLine, "\"" + folder_ + "\\setup.exe\"") << "quoted: the folder has a space";
    EXPECT_EQ(started.show, SW_HIDE);
    EXPECT_EQ(started.currentDirectory, folder_);

    EXPECT_FALSE(fs::exists(dir_ / "temp/temp.ace"));
    EXPECT_FALSE(fs::exists(dir_ / "temp/pkr.dll"));
    EXPECT_FALSE(extractor_.Loaded());
  }
}

TEST_F(InstallRun, ShowsStepsProgressAndEveryFilesCrc) {
  WriteInstaller();
  ASSERT_EQ(Run(), RunOutcome::Finished);
  const std::vector<std::string>& log = view_.log;
  ASSERT_GE(log.size(), 4u);
  EXPECT_EQ(log.front(), "done 0");
  // Nothing may follow "done 1" but the other two marks, so every CRC line has to come before the
  // extraction is marked done.
  EXPECT_EQ(std::vector<std::string>(log.end() - 3, log.end()), (std::vector<std::string>{"done 1", "done 2", "done 3"}));
  const long crcOk = std::count_if(log.begin(), log.end(), [](const std::string& s) { return s.starts_with("CRC Ok "); });
  EXPECT_EQ(crcOk, 10 + 22 + 4) << "modules, samples, programs and the read-me";
  EXPECT_EQ(std::count(log.begin(), log.end(), "CRC Ok Menu.IT"), 1) << "the file part of the entry's name";

  const std::vector<int32_t>& p = view_.positions;
  // Two positions are read from the front and three from the back; five is the least that keeps
  // them apart.
  ASSERT_GE(p.size(), 5u);
  EXPECT_EQ((std::vector<int32_t>{p[0], p[1]}), (std::vector<int32_t>{0, 1}));
  // Equal neighbours pass: progress may stand still but not go back.
  EXPECT_TRUE(std::is_sorted(p.begin(), p.end()));
  EXPECT_EQ(p[p.size() - 3], 97) << "the extraction ends at 97";
  EXPECT_EQ((std::vector<int32_t>{p[p.size() - 2], p.back()}), (std::vector<int32_t>{98, 100}));
}

// The page is painted before the first step, and each mark as soon as its step
// is done: the message loop does not run before the run's end.
TEST_F(InstallRun, PaintsThePageFirstAndEachMarkAtOnce) {
  WriteInstaller();
  ASSERT_EQ(Run(), RunOutcome::Finished);
  EXPECT_EQ(view_.marksAndPaints, (std::vector<std::string>{"paint", "done 0", "paint", "done 1", "paint", "done 2",
                                                            "paint", "done 3", "paint"}));
}

// Every missing level of the folder is made.
TEST_F(InstallRun, MakesEveryMissingLevelOfTheFolder) {
  WriteInstaller();
  folder_ = ProgramPath(dir_ / "Games/not there/nor this/Morvik");
  ASSERT_EQ(Run(), RunOutcome::Finished);
  EXPECT_TRUE(view_.errors.empty()) << view_.errors.front();
  EXPECT_TRUE(fs::is_regular_file(dir_ / "Games/not there/nor this/Morvik/Musics/Menu.IT"));
}

// A step that fails part way is not shown done: the music step's mark waits
// for the last module.
TEST_F(InstallRun, AStepThatFailsIsNotShownDone) {
  WriteInstaller();
  // With three reads before the modules, the first two modules take reads 4 to 7, and read 8 is
  // the first one of the third module. Only that read gives the missing folder; later ones would
  // be right again.
  inputs_.folder = [this, reads = 0]() mutable {
    ++reads;
    // The third module's sample folder (three reads up to the extraction, two per module).
    return reads == 3 + 2 * 2 + 1 ? folder_ + "\\missing" : folder_;
  };
  // This failure leaves the run as an exception, unlike the cases in the table below, which show a
  // box and return Stopped.
  EXPECT_THROW(Run(), IoError);
  EXPECT_EQ(view_.marksAndPaints, (std::vector<std::string>{"paint", "done 0", "paint", "done 1", "paint"}));
}

// Each way the run stops: the box it shows, and how far it got.
TEST_F(InstallRun, StopsWithTheRightBox) {
  using namespace messages;
  const std::string tooLong(8192, 'x');
  // Taken before the loop but valid in every pass, since SetUp builds the same path each time
  // within one process.
  const std::string t_folder = folder_;
  const struct Case {
    const char* what;
    std::function<void(InstallRun&)> arrange;
    // In the form RecordingView::ShowError stores: title, colon, space, text.
    std::string box;
    // Checked at the default folder: whether it is a directory after the run, and whether Musics
    // exists in it.
    bool folderCreated, extracted;
  } cases[] = {
      {"folder too long", [&](InstallRun& t) { t.folder_ = "C:\\" + tooLong; },
       std::string(kErrorTitle) + ": " + kFolderTooLong, false, false},
      // One letter more than the module paths below it can take.
      {"folder one letter over the run's paths",
       [](InstallRun& t) {
         // Pads folder_ to exactly kMaxFolderLength + 1 characters. It must not be longer than
         // that already, or the unsigned subtraction wraps round to a huge count.
         t.folder_ += std::string(kMaxFolderLength + 1 - t.folder_.size(), 'y');
       },
       std::string(kErrorTitle) + ": " + kFolderTooLong, false, false},
      // Refused before the payload is copied, not file by file after it.
      {"a file where the folder should be", [](InstallRun& t) { std::ofstream(t.dir_ / "Games/Morvik Demo") << "x"; },
       std::string(kErrorTitle) + ": " + FolderNotWritableText(t_folder), false, false},
      {"a file in the way of a level above it",
       [](InstallRun& t) {
         // A folder cannot be made below a plain file, so the failure comes from a parent level
         // and the box still names the full folder asked for.
         std::ofstream(t.dir_ / "Games/in the way") << "x";
         t.folder_ = ProgramPath(t.dir_ / "Games/in the way/Morvik");
       },
       std::string(kErrorTitle) + ": " + FolderNotWritableText(ProgramPath(dir_ / "Games/in the way/Morvik")), false,
       false},
      {"installer missing", [](InstallRun& t) { fs::remove(t.dir_ / "setup.exe"); },
       std::string(kPayloadErrorTitle) + ": " + kInstallerMissing, true, false},
      {"installer cut before its payload", [](InstallRun& t) { fs::resize_file(t.dir_ / "setup.exe", contract::kPayloadOffset - 1); },
       std::string(kErrorTitle) + ": " + kDamagedInstaller, true, false},
      {"payload damaged", [](InstallRun& t) { t.WriteInstaller([](std::string& s) { s[s.size() - 200] ^= 0x55; }); },
       std::string(kCrcTitle) + ": " + kDamagedInstaller, true, true},
      // Read again at each use: three reads up to the extraction, two per module.
      {"folder grows too long after the modules",
       [&](InstallRun& t) {
         // Ten modules at two reads each follow the first three, so reads 1 to 23 give the real
         // folder and the 24th is the first to give the long one.
         t.inputs_.folder = [&t, &tooLong, reads = 0]() mutable { return ++reads > 3 + 20 ? tooLong : t.folder_; };
       },
       std::string(kErrorTitle) + ": " + kFolderTooLong, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TearDown();
    SetUp();
    WriteInstaller();
    // Comes after SetUp and WriteInstaller because the cases delete, cut or rewrite the installer
    // and replace inputs that those two set.
    c.arrange(*this);
    EXPECT_EQ(Run(), RunOutcome::Stopped);
    // Stops the test here if there is no box, as the next line reads the first one; a second box
    // is a failure too.
    ASSERT_EQ(view_.errors.size(), 1u);
    EXPECT_EQ(view_.errors[0], c.box);
    // is_directory, not exists: in one case a plain file stands at this path and must not count as
    // a created folder.
    EXPECT_EQ(fs::is_directory(dir_ / "Games/Morvik Demo"), c.folderCreated);
    EXPECT_EQ(fs::exists(Installed("Musics")), c.extracted);
    EXPECT_TRUE(win32shim::SavedLinks().empty()) << "no links after a stop";
    EXPECT_TRUE(win32shim::StartedPrograms().empty());
    EXPECT_FALSE(fs::exists(dir_ / "temp/temp.ace")) << "the payload's copy is deleted before the program ends";
    // The bool stands for the count: exactly one mark when the folder was made, none otherwise.
    EXPECT_EQ(std::count(view_.log.begin(), view_.log.end(), "done 0"), c.folderCreated) << "the folder step only once done";
  }
}

}  // namespace
