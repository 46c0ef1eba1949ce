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
  if (!FolderFitsBuffers(folder)) Fail(messages::kFolderTooLong, messages::kErrorTitle);
  return folder;
}

// The archive appended to the installer's own file, copied whole into the
// temporary folder. Byte counts of the read and the write are left to the
// extraction's checks.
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
  const auto length = static_cast<DWORD>(size - contract::kPayloadOffset);
  SetFilePointer(installer.get(), contract::kPayloadOffset, nullptr, FILE_BEGIN);

  std::unique_ptr<char[]> block(new char[length]);
  DWORD done = 0;
  ReadFile(installer.get(), block.get(), length, &done, nullptr);
  installer.Close();

  Handle archive(CreateFileA(archivePath_.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                             FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!archive.Valid()) Fail(messages::kNoRoomForCopy, kPayloadErrorTitle);
  WriteFile(archive.get(), block.get(), length, &done, nullptr);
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

void Run::Steps() {
  InstallFolder();  // a folder the buffers cannot take is refused before anything is done
  view_.SetProgress(0);
  CreateDirectoryA(InstallFolder().c_str(), nullptr);
  view_.MarkDone(InstallView::Step::Folder);
  view_.SetProgress(1);

  CopyPayload();
  Extract();
  view_.ShowEntry("", "");
  view_.MarkDone(InstallView::Step::Unpack);
  view_.MarkDone(InstallView::Step::Music);

  RestoreModules();
  view_.SetProgress(98);

  CreateLinks();
  view_.MarkDone(InstallView::Step::Links);
  view_.SetProgress(100);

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
    return RunOutcome::Stopped;
  }
  return RunOutcome::Finished;
}
