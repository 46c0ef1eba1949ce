#include "app/install.h"

#include <algorithm>
#include <iterator>
#include <memory>
#include <new>
#include <string_view>

#include "app/install_rules.h"
#include "app/lmain.h"
#include "app/payload.h"
#include "extract/unacev2.h"
#include "links/paths.h"
#include "links/shortcut.h"
#include "modules/restore_samples.h"
#include "platform/errors.h"
#include "toolkit/application.h"
#include "toolkit/cp1250.h"
#include "toolkit/text.h"

using tk::operator""_1250;

namespace {

constexpr char kErrorTitle[] = "Morvik - Hiba ...";
constexpr char kPayloadErrorTitle[] = "Mor-vik - Hiba ...";

constexpr const char* kModules[] = {
    "\\Musics\\Menu.it",          "\\Musics\\intro.it",         "\\Themes\\egypt\\music_1.it",
    "\\Themes\\egypt\\music_2.it", "\\Themes\\city\\music_1.it",  "\\Themes\\city\\music_2.it",
    "\\Themes\\indian\\music_1.it", "\\Themes\\indian\\music_2.it", "\\Themes\\space\\music_1.it",
    "\\Themes\\space\\music_2.it",
};

struct ProgramsLink {
  const char* link;    // below the Start menu's Programs folder
  const char* target;  // below the install folder
};
constexpr ProgramsLink kProgramsLinks[] = {
    {"\\Morvik\\Mor-vik", "\\Morvik.exe"},
    {"\\Morvik\\Indítási opciók"_1250, "\\Setup.exe"},
    {"\\Morvik\\OlvassEl információk"_1250, "\\olvassel.txt"},
    {"\\Morvik\\Eltávolítás"_1250, "\\uninstall.exe"},
};

// Handed to the extraction library; reserved by the run and kept until the
// program ends.
char* FolderBuffer = nullptr;
char* ArchiveBuffer = nullptr;

// Through the wide API, so that the Windows-1250 texts read right whatever
// the system's code page.
void ShowError(std::string_view text, std::string_view title) {
  MessageBoxW(nullptr, tk::Widen(text).c_str(), tk::Widen(title).c_str(), MB_OK | MB_ICONERROR);
}

[[noreturn]] void Fail(const char* text, const char* title) {
  ShowError(text, title);
  tk::Application.Halt(1);
}

// The install folder as it stands now: the folder dialog may change it while
// one of the run's message boxes is up.
std::string InstallFolder() {
  std::string folder = Main->DirEdit.Text();
  if (!FolderFitsBuffers(folder)) Fail("A könyvtár neve túl hosszú !"_1250, kErrorTitle);
  return folder;
}

// relative starts with a backslash.
std::string InFolder(const char* relative) { return InstallFolder() + relative; }

void Fill(char*& buffer, std::string_view text) {
  if (!buffer) buffer = new char[kPathBufferSize];
  std::fill_n(buffer, kPathBufferSize, '\0');
  text.copy(buffer, kPathBufferSize - 1);
}

void ShowDone(tk::TImage& pending, tk::TImage& done) {
  pending.SetVisible(false);
  done.SetVisible(true);
}

class Handle {
 public:
  explicit Handle(HANDLE handle) : handle_(handle) {}
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;
  ~Handle() { Close(); }
  bool Valid() const { return handle_ != INVALID_HANDLE_VALUE; }
  HANDLE get() const { return handle_; }
  void Close() {
    if (Valid()) CloseHandle(handle_);
    handle_ = INVALID_HANDLE_VALUE;
  }

 private:
  HANDLE handle_;
};

std::wstring OwnPath() {
  std::wstring path(UNICODE_STRING_MAX_CHARS, L'\0');
  path.resize(GetModuleFileNameW(nullptr, path.data(), UNICODE_STRING_MAX_CHARS));
  return path;
}

// The archive appended to the installer's own file, copied whole into
// TempArchivePath. Byte counts of the read and the write are left to the
// extraction's checks.
void CopyPayload() {
  Handle installer(CreateFileW(OwnPath().c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                               OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!installer.Valid()) Fail("Nem találom a Mor-vik installt !"_1250, kPayloadErrorTitle);
  // Positions are signed 32-bit: a file of 2 GB or more counts as broken too.
  const auto size = static_cast<int32_t>(SetFilePointer(installer.get(), 0, nullptr, FILE_END));
  // A file that ends before the payload's start would give a negative length.
  // One that ends right at it carries an empty archive, which the library
  // answers with its own result.
  if (size < PayloadOffset) Fail(kDamagedInstaller, kErrorTitle);
  const auto length = static_cast<DWORD>(size - PayloadOffset);
  SetFilePointer(installer.get(), PayloadOffset, nullptr, FILE_BEGIN);

  std::unique_ptr<char[]> block(new char[length]);
  DWORD done = 0;
  ReadFile(installer.get(), block.get(), length, &done, nullptr);
  installer.Close();

  Handle archive(CreateFileA(TempArchivePath.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                             FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!archive.Valid()) Fail("Nincs elég hely a lemezen !"_1250, kPayloadErrorTitle);
  WriteFile(archive.get(), block.get(), length, &done, nullptr);
}

void Extract() {
  Fill(FolderBuffer, InstallFolder());
  Fill(ArchiveBuffer, TempArchivePath);
  const ResultMessage result = MessageForResult(unacev2::ExtractArchive(ArchiveBuffer, FolderBuffer));
  if (result.text.empty()) return;
  ShowError(result.text, result.title);
  if (result.endsProgram) tk::Application.Halt(1);
}

void RestoreModules() {
  for (const char* module : kModules) RestoreModuleSamples(InFolder("\\samples\\"), InFolder(module));
}

void CreateLinks() {
  for (const ProgramsLink& link : kProgramsLinks) CreateProgramsLink(link.link, InFolder(link.target));
  if (Main->IkonAsztalraCB.Checked()) CreateDesktopLink("Mor-vik", InFolder("\\Morvik.exe"));
}

// Hidden, in the install folder, not waited for. The quotes keep a folder
// with a space in its name from splitting the command line.
void StartSetupProgram() {
  Fill(FolderBuffer, InFolder(kSetupProgram));
  CheckIo(SetCurrentDirectoryA(FolderPart(FolderBuffer).c_str()));
  WinExec(("\"" + std::string(FolderBuffer) + "\"").c_str(), SW_HIDE);
}

}  // namespace

void RunInstallation() {
  TMain& form = *Main;
  InstallFolder();  // a folder the buffers cannot take is refused before anything is done
  form.ProgressBar.SetPosition(0);
  CreateDirectoryA(InstallFolder().c_str(), nullptr);
  ShowDone(form.ImageDirM, form.ImageDirP);
  form.ProgressBar.SetPosition(1);

  CopyPayload();
  Extract();
  form.FNameLabel.SetText("");
  form.CRCLabel.SetText("");
  ShowDone(form.ImageUnpackM, form.ImageUnpackP);
  ShowDone(form.ImageUnpackMusicM, form.ImageUnpackMusicP);

  RestoreModules();
  form.ProgressBar.SetPosition(98);

  // The last link object stays alive after the run; it must be released
  // while COM is still up.
  tk::Application.OnShutdown = ReleaseShortCutState;
  CreateLinks();
  ShowDone(form.ImageCreateShotCutM, form.ImageCreateShotcutP);
  form.ProgressBar.SetPosition(100);

  StartSetupProgram();
  DeleteFileA(TempArchivePath.c_str());
  // A loaded library's file cannot be deleted, and nothing calls the library
  // after the run.
  FreeLibrary(unacev2::ExtractorModule);
  unacev2::ExtractorModule = nullptr;
  unacev2::DeleteExtractorFile();
}

void ShowExtractProgress(const std::string& fileName, int kind, int32_t a, int32_t b) {
  constexpr int kProgress = 0, kCrcResult = 1;
  TMain& form = *Main;
  if (kind == kProgress) {
    form.FNameLabel.SetText(FilePart(fileName));
    form.CRCLabel.SetText("");
    form.ProgressBar.SetPosition(ProgressPosition(a, b));
  } else if (kind == kCrcResult) {
    form.FNameLabel.SetText(FilePart(fileName));
    form.CRCLabel.SetText(a != 0 ? "CRC Ok" : "CRC Hiba");
  }
  // The message loop does not run during the extraction: this is the only
  // chance the window gets to show the notice.
  form.Repaint();
}
