#include "extract/unacev2.h"

#include <array>
#include <cstring>
#include <vector>

#include "contract/installer.h"

namespace unacev2 {

void (*CallbackExceptionHandler)(std::exception_ptr error) = nullptr;

namespace {

constexpr char kLibraryName[] = "pkr.dll";
constexpr DWORD kPathBufferSize = 8192;

// Lent to the library for the whole run; the installer never touches it. On
// the heap: a zeroed static array would take its full size in the executable.
std::vector<char> LibraryBuffer(8192);

// The state callback's receiver (see Loader).
ProgressSink* ActiveSink = nullptr;

template <typename Proc>
Proc Bind(HMODULE module, const char* name) {
  // Through the generic function pointer type, which any function pointer
  // converts to and from.
  return reinterpret_cast<Proc>(reinterpret_cast<void (*)()>(GetProcAddress(module, name)));
}

std::string NoticeFileName(const ace_abi::Notice& notice) {
  return notice.fileData && notice.fileData->name ? notice.fileData->name : "";
}

// The record's 32-bit fields are signed on the installer's side.
int32_t Signed32(uint64_t value) { return static_cast<int32_t>(static_cast<uint32_t>(value)); }

bool IsEntryNotice(uint32_t kind) { return kind == ace_abi::kKindArchivedFile || kind == ace_abi::kKindRealFile; }

}  // namespace

std::string Loader::GetTempDir() {
  std::array<char, kPathBufferSize + 1> buffer{};
  // A length of kPathBufferSize or more means the text did not fit and the
  // buffer holds nothing usable.
  auto fits = [](DWORD length) { return length > 0 && length < kPathBufferSize; };
  if (!fits(GetTempPathA(kPathBufferSize, buffer.data()))) {
    buffer.fill('\0');
    if (!fits(GetEnvironmentVariableA("winbootdir", buffer.data(), kPathBufferSize))) return {};
  }
  std::string dir = buffer.data();
  if (dir.empty() || dir.back() != '\\') dir += '\\';
  return dir;
}

StartResult Loader::StartExtractor() {
  tempDir_ = GetTempDir();
  if (!WriteExtractorImage()) return StartResult::NotWritten;
  if (!LoadExtractor()) return StartResult::NotLoaded;
  InitExtractor();
  return StartResult::Started;
}

bool Loader::WriteExtractorImage() {
  std::string path = tempDir_ + kLibraryName;
  HANDLE file = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  DWORD written = 0;
  const auto size = static_cast<DWORD>(image_.size());
  const bool ok = WriteFile(file, image_.data(), size, &written, nullptr) && written == size;
  CloseHandle(file);
  return ok;
}

bool Loader::LoadExtractor() {
  Unload();
  // An absolute path names exactly the file just written; the system's library
  // search plays no part, even with an empty temporary folder.
  std::string name = tempDir_ + kLibraryName;
  std::array<char, kPathBufferSize> full{};
  DWORD length = GetFullPathNameA(name.c_str(), kPathBufferSize, full.data(), nullptr);
  extractorPath_ = length > 0 && length < kPathBufferSize ? std::string(full.data()) : name;

  module_ = LoadLibraryA(extractorPath_.c_str());
  if (!module_) return false;
  entries_ = {
      Bind<InitDllProc>(module_, "ACEInitDll"), Bind<ReadArchiveDataProc>(module_, "ACEReadArchiveData"),
      Bind<ListProc>(module_, "ACEList"),       Bind<TestProc>(module_, "ACETest"),
      Bind<ExtractProc>(module_, "ACEExtract"),
  };
  if (entries_.ACEInitDll && entries_.ACEReadArchiveData && entries_.ACEList && entries_.ACETest &&
      entries_.ACEExtract)
    return true;
  Unload();
  return false;
}

ace_abi::Result Loader::InitExtractor() {
  ace_abi::InitRecord record;
  std::memset(&record, 0, sizeof record);
  record.maxArchiveScanBytes = contract::kArchiveScanBytes;
  record.fileBufferSize = contract::kFileBufferSize;
  record.commentBuffer = LibraryBuffer.data();
  record.commentBufferSize = LibraryBuffer.size();
  record.tempDir = tempDir_.empty() ? nullptr : tempDir_.c_str();
  record.infoCallback = nullptr;
  record.errorCallback = ExtractErrorCallback;
  record.requestCallback = ExtractRequestCallback;
  record.stateCallback = ExtractStateCallback;
  return ace_abi::Result(entries_.ACEInitDll(&record));
}

ace_abi::Result Loader::ExtractArchive(const char* archivePath, const char* destination) {
  static const char kEmpty[] = "", kEveryFile[] = "*";
  ace_abi::ExtractRecord record;
  std::memset(&record, 0, sizeof record);
  record.files.sourceDir = kEmpty;
  record.files.fileList = kEveryFile;
  record.files.excludeList = kEmpty;
  record.files.fullMatch = 0;
  record.destinationDir = destination;
  record.excludePath = 0;
  record.decryptPassword = kEmpty;
  return ace_abi::Result(entries_.ACEExtract(archivePath, &record));
}

void Loader::Unload() {
  if (module_) FreeLibrary(module_);
  module_ = nullptr;
  entries_ = {};
}

void Loader::DeleteExtractorFile() {
  Unload();
  if (!extractorPath_.empty()) DeleteFileA(extractorPath_.c_str());
}

void Loader::SetProgressSink(ProgressSink* sink) { ActiveSink = sink; }

int ACE_API ExtractStateCallback(ace_abi::Notice* notice) {
  try {
    if (!notice || !ActiveSink) return ace_abi::kAnswerYes;
    if (notice->kind == ace_abi::kKindProgress && notice->code == ace_abi::kStateProgress && notice->progress) {
      ActiveSink->Progress(NoticeFileName(*notice), Signed32(notice->progress->totalSize),
                           Signed32(notice->progress->totalProcessedSize));
    } else if (notice->kind == ace_abi::kKindCrcCheck && notice->code == ace_abi::kStateEndCrcCheck) {
      ActiveSink->CrcResult(NoticeFileName(*notice), Signed32(notice->crcOk) != 0);
    }
  } catch (...) {
    if (CallbackExceptionHandler) CallbackExceptionHandler(std::current_exception());
  }
  return ace_abi::kAnswerYes;
}

// Questions about an entry or a file on disk (overwrite ...) are answered yes;
// anything about the archive as a whole cancels.
int ACE_API ExtractRequestCallback(ace_abi::Notice* notice) {
  return notice && IsEntryNotice(notice->kind) ? ace_abi::kAnswerYes : ace_abi::kAnswerCancel;
}

// A fault of one entry or file lets the extraction go on (the result code
// reports it); one of an unknown kind stops it.
int ACE_API ExtractErrorCallback(ace_abi::Notice* notice) {
  return notice && (notice->kind == ace_abi::kKindArchive || IsEntryNotice(notice->kind)) ? ace_abi::kAnswerYes
                                                                                          : ace_abi::kAnswerCancel;
}

}  // namespace unacev2
