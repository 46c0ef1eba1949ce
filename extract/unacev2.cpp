#include "extract/unacev2.h"

#include <array>
#include <cstring>
#include <vector>

namespace unacev2 {

std::string TempDir;
std::string ExtractorPath;
HMODULE ExtractorModule = nullptr;
EntryPoints Extractor = {};
ProgressProc ProgressHandler = nullptr;
void (*CallbackExceptionHandler)(std::exception_ptr error) = nullptr;

namespace {

constexpr char kLibraryName[] = "pkr.dll";
constexpr DWORD kPathBufferSize = 8192;

// Lent to the library for the whole run; the installer never touches it. On
// the heap: a zeroed static array would take its full size in the executable.
std::vector<char> LibraryBuffer(8192);

template <typename Proc>
Proc Bind(const char* name) {
  // Through the generic function pointer type, which any function pointer
  // converts to and from.
  return reinterpret_cast<Proc>(reinterpret_cast<void (*)()>(GetProcAddress(ExtractorModule, name)));
}

std::string NoticeFileName(const ace_abi::Notice& notice) {
  return notice.fileData && notice.fileData->name ? notice.fileData->name : "";
}

// The record's 32-bit fields are signed on the installer's side.
int32_t Signed32(uint64_t value) { return static_cast<int32_t>(static_cast<uint32_t>(value)); }

}  // namespace

std::string GetTempDir() {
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

bool WriteExtractorImage() {
  std::string path = TempDir + kLibraryName;
  HANDLE file = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  DWORD written = 0;
  const auto size = static_cast<DWORD>(ExtractorImage.size());
  const bool ok = WriteFile(file, ExtractorImage.data(), size, &written, nullptr) && written == size;
  CloseHandle(file);
  return ok;
}

bool LoadExtractor() {
  // An absolute path names exactly the file just written; the system's library
  // search plays no part, even with an empty TempDir.
  std::string name = TempDir + kLibraryName;
  std::array<char, kPathBufferSize> full{};
  DWORD length = GetFullPathNameA(name.c_str(), kPathBufferSize, full.data(), nullptr);
  ExtractorPath = length > 0 && length < kPathBufferSize ? std::string(full.data()) : name;

  ExtractorModule = LoadLibraryA(ExtractorPath.c_str());
  if (!ExtractorModule) return false;
  Extractor = {
      Bind<InitDllProc>("ACEInitDll"), Bind<ReadArchiveDataProc>("ACEReadArchiveData"), Bind<ListProc>("ACEList"),
      Bind<TestProc>("ACETest"), Bind<ExtractProc>("ACEExtract"),
  };
  if (!Extractor.ACEInitDll || !Extractor.ACEReadArchiveData || !Extractor.ACEList || !Extractor.ACETest ||
      !Extractor.ACEExtract) {
    FreeLibrary(ExtractorModule);
    ExtractorModule = nullptr;
    Extractor = {};
    return false;
  }
  return true;
}

bool StartExtractor() {
  TempDir = GetTempDir();
  if (!WriteExtractorImage()) return true;
  if (!LoadExtractor()) return true;
  InitExtractor();
  return false;
}

void DeleteExtractorFile() { DeleteFileA(ExtractorPath.c_str()); }

int32_t InitExtractor() {
  ace_abi::InitRecord record;
  std::memset(&record, 0, sizeof record);
  record.maxArchiveScanBytes = 0x1FFFF;
  record.fileBufferSize = 0x2FFFF;
  record.commentBuffer = LibraryBuffer.data();
  record.commentBufferSize = LibraryBuffer.size();
  record.tempDir = TempDir.empty() ? nullptr : TempDir.c_str();
  record.infoCallback = nullptr;
  record.errorCallback = ExtractErrorCallback;
  record.requestCallback = ExtractRequestCallback;
  record.stateCallback = ExtractStateCallback;
  return Extractor.ACEInitDll(&record);
}

int32_t ExtractArchive(const char* archivePath, const char* destination) {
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
  return Extractor.ACEExtract(archivePath, &record);
}

int ACE_API ExtractStateCallback(ace_abi::Notice* notice) {
  try {
    if (!notice || !ProgressHandler) return ace_abi::kAnswerYes;
    if (notice->kind == ace_abi::kKindProgress && notice->code == ace_abi::kStateProgress && notice->progress) {
      ProgressHandler(NoticeFileName(*notice), 0, Signed32(notice->progress->totalSize),
                      Signed32(notice->progress->totalProcessedSize));
    } else if (notice->kind == ace_abi::kKindCrcCheck && notice->code == ace_abi::kStateEndCrcCheck) {
      ProgressHandler(NoticeFileName(*notice), 1, Signed32(notice->crcOk), 0);
    }
  } catch (...) {
    if (CallbackExceptionHandler) CallbackExceptionHandler(std::current_exception());
  }
  return ace_abi::kAnswerYes;
}

int ACE_API ExtractRequestCallback(ace_abi::Notice* notice) {
  const uint32_t kind = notice ? notice->kind : UINT32_MAX;
  return kind == 1 || kind == 2 ? ace_abi::kAnswerYes : ace_abi::kAnswerCancel;
}

int ACE_API ExtractErrorCallback(ace_abi::Notice* notice) {
  const uint32_t kind = notice ? notice->kind : UINT32_MAX;
  return kind <= 2 ? ace_abi::kAnswerYes : ace_abi::kAnswerCancel;
}

}  // namespace unacev2
