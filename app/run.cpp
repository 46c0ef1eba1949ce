#include "app/run.h"

#include <algorithm>
#include <memory>
#include <string_view>

#include "app/install_rules.h"
#include "app/messages.h"
#include "contract/installer.h"
#include "links/paths.h"
#include "links/shortcut.h"
#include "modules/restore_samples.h"
#include "platform/errors.h"
#include "toolkit/cp1250.h"

using tk::operator""_1250;

namespace {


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

// The payload is copied in pieces of this size: large enough that the calls
// cost nothing beside the bytes, small enough that each takes a few
// milliseconds even on a slow disk.
constexpr DWORD kPayloadPiece = 1 << 20;

// Handed to the extraction library; reserved by the first run and kept until
// the program ends.
char* FolderBuffer = nullptr;
char* ArchiveBuffer = nullptr;

void Fill(char*& buffer, std::string_view text) {
  if (!buffer) buffer = new char[kPathBufferSize];
  std::fill_n(buffer, kPathBufferSize, '\0');
  text.copy(buffer, kPathBufferSize - 1);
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

// Thrown once an error box that ends the program has been dismissed; the run
// catches it and reports RunOutcome::Stopped.
struct RunStopped {};

class Run : public unacev2::ProgressSink {
 public:
  Run(const RunInputs& inputs, InstallView& view, unacev2::Loader& extractor)
      : inputs_(inputs), view_(view), extractor_(extractor), archivePath_(extractor.TempDir() + "temp.ace") {}

  void Steps();
  const std::string& ArchivePath() const { return archivePath_; }

  void Progress(const std::string& fileName, int32_t total, int32_t processed) override {
    view_.ShowEntry(FilePart(fileName), "");
    view_.SetProgress(ProgressPosition(total, processed));
    view_.Refresh();
  }
  void CrcResult(const std::string& fileName, bool matched) override {
    view_.ShowEntry(FilePart(fileName), matched ? messages::kCrcOk : messages::kCrcFailed);
    view_.Refresh();
  }

 private:
  [[noreturn]] void Fail(const char* text, const char* title) {
    view_.ShowError(text, title);
    throw RunStopped{};
  }
  std::string InstallFolder();
  void MakeFolder();
  // relative starts with a backslash.
  std::string InFolder(const char* relative) { return InstallFolder() + relative; }
  void CopyPayload();
  void Extract();
  void RestoreModules();
  void CreateLinks();
  void StartSetupProgram();

  const RunInputs& inputs_;
  InstallView& view_;
  unacev2::Loader& extractor_;
  const std::string archivePath_;  // the payload's temporary copy
};

std::string Run::InstallFolder() {
  std::string folder = inputs_.folder();
  if (!FolderFitsPaths(folder)) Fail(messages::kFolderTooLong, messages::kErrorTitle);
  return folder;
}

// Every missing level, as other installers do; then a folder that still
// takes no file is refused before anything is copied into it (a drive that is
// not there, a read-only one, a file in the way), instead of each entry
// failing after the whole payload has been copied and decoded.
void Run::MakeFolder() {
  const std::string folder = InstallFolder();
  for (size_t level = folder.find_first_of("\\/"); level != std::string::npos;
       level = folder.find_first_of("\\/", level + 1))
    if (level > 0) CreateDirectoryA(folder.substr(0, level).c_str(), nullptr);
  CreateDirectoryA(folder.c_str(), nullptr);
  // A probe of that name left by an earlier run proves nothing either way.
  const std::string probe = folder + kWriteProbe;
  const HANDLE file = CreateFileA(probe.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    if (GetLastError() == ERROR_FILE_EXISTS) return;
    Fail(FolderNotWritableText(folder).c_str(), messages::kErrorTitle);
  }
  CloseHandle(file);
  DeleteFileA(probe.c_str());
}

// The archive appended to the installer's own file, copied into the temporary
// folder in pieces, with a look at the queue between them: a payload of
// several GB on a slow disk would otherwise leave the window unanswered for
// as long as the copy takes. The piece is reserved once; byte counts of the
// writes are left to the extraction's checks, and the copy ends where a read
// gives nothing more.
void Run::CopyPayload() {
  using messages::kPayloadErrorTitle;
  Handle installer(CreateFileW(inputs_.installerPath.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                               nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!installer.Valid()) Fail(messages::kInstallerMissing, kPayloadErrorTitle);
  // Positions are signed 32-bit: a file of 2 GB or more counts as broken too.
  const auto size = static_cast<int32_t>(SetFilePointer(installer.get(), 0, nullptr, FILE_END));
  // A file that ends before the payload's start would give a negative length.
  // One that ends right at it carries an empty archive, which the library
  // answers with its own result.
  if (size < contract::kPayloadOffset) Fail(messages::kDamagedInstaller, messages::kErrorTitle);
  DWORD left = static_cast<DWORD>(size - contract::kPayloadOffset);
  SetFilePointer(installer.get(), contract::kPayloadOffset, nullptr, FILE_BEGIN);

  Handle archive(CreateFileA(archivePath_.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                             FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!archive.Valid()) Fail(messages::kNoRoomForCopy, kPayloadErrorTitle);
  const DWORD piece = std::min<DWORD>(left, kPayloadPiece);
  std::unique_ptr<char[]> block(new char[piece ? piece : 1]);
  while (left > 0) {
    DWORD read = 0, written = 0;
    if (!ReadFile(installer.get(), block.get(), std::min(left, piece), &read, nullptr) || read == 0) break;
    WriteFile(archive.get(), block.get(), read, &written, nullptr);
    left -= read;
    view_.Refresh();
  }
}

void Run::Extract() {
  Fill(FolderBuffer, InstallFolder());
  Fill(ArchiveBuffer, archivePath_);
  extractor_.SetProgressSink(this);
  const ace_abi::Result code = extractor_.ExtractArchive(ArchiveBuffer, FolderBuffer);
  extractor_.SetProgressSink(nullptr);
  const ResultMessage result = MessageForResult(code);
  if (result.text.empty()) return;
  if (result.endsProgram) Fail(result.text.c_str(), result.title.c_str());
  view_.ShowError(result.text, result.title);
}

void Run::RestoreModules() {
  for (const char* module : contract::kRepairedModules) RestoreModuleSamples(InFolder("\\samples\\"), InFolder(module));
}

void Run::CreateLinks() {
  for (const ProgramsLink& link : kProgramsLinks) CreateProgramsLink(link.link, InFolder(link.target));
  if (inputs_.desktopLink) CreateDesktopLink("Mor-vik", InFolder("\\Morvik.exe"));
}

// Hidden, in the install folder, not waited for. The quotes keep a folder
// with a space in its name from splitting the command line.
void Run::StartSetupProgram() {
  Fill(FolderBuffer, InFolder(kSetupProgram));
  CheckIo(SetCurrentDirectoryA(FolderPart(FolderBuffer).c_str()));
  const std::string command = std::string(1, '"').append(FolderBuffer).append(1, '"');
  WinExec(command.c_str(), SW_HIDE);
}

// Each step's mark is shown done once the step has finished, and painted at
// once: the loop does not run before the end, and the page would otherwise
// show the last page's leftovers first and blank marks later.
void Run::Steps() {
  InstallFolder();  // a folder too long for the run's paths is refused before anything is done
  view_.SetProgress(0);
  view_.Refresh();
  MakeFolder();
  view_.MarkDone(InstallView::Step::Folder);
  view_.SetProgress(1);
  view_.Refresh();

  CopyPayload();
  Extract();
  view_.ShowEntry("", "");
  view_.MarkDone(InstallView::Step::Unpack);
  view_.Refresh();

  RestoreModules();
  view_.MarkDone(InstallView::Step::Music);
  view_.SetProgress(98);
  view_.Refresh();

  CreateLinks();
  view_.MarkDone(InstallView::Step::Links);
  view_.SetProgress(100);
  view_.Refresh();

  StartSetupProgram();
  DeleteFileA(archivePath_.c_str());
  // Nothing calls the library after the run.
  extractor_.DeleteExtractorFile();
}

}  // namespace

RunOutcome RunInstallation(const RunInputs& inputs, InstallView& view, unacev2::Loader& extractor) {
  Run run(inputs, view, extractor);
  try {
    run.Steps();
  } catch (const RunStopped&) {
    extractor.SetProgressSink(nullptr);
    // The program ends: the payload's copy, on a disk that may be full, is of
    // no more use. The library's file stays, as it is still loaded.
    DeleteFileA(run.ArchivePath().c_str());
    return RunOutcome::Stopped;
  }
  return RunOutcome::Finished;
}
