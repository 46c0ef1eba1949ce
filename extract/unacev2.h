// The extraction unit: writes the extraction library out of the installer's
// own data into the temporary folder as "pkr.dll", loads it from there, binds
// its entry points, initialises it, extracts through it, answers its callbacks,
// and unloads and deletes it again. It reports through typed results and the
// library's own result codes, never through exceptions.
#pragma once

#include <cstdint>
#include <exception>
#include <span>
#include <string>

#include "pkr/unace.h"
#include "platform/win32.h"

namespace unacev2 {

// The library's complete file, embedded at build time.
extern const std::span<const std::uint8_t> ExtractorImage;

// Receives the library's notices while an extraction runs.
class ProgressSink {
 public:
  virtual ~ProgressSink() = default;
  // Bytes processed of the archive's total; the library's 32-bit counts, read
  // as signed.
  virtual void Progress(const std::string& fileName, int32_t total, int32_t processed) = 0;
  virtual void CrcResult(const std::string& fileName, bool matched) = 0;
};

using InitDllProc = int32_t(ACE_API*)(ace_abi::InitRecord*);
using ReadArchiveDataProc = int32_t(ACE_API*)(const char*, ace_abi::ReadArchiveDataRecord*);
using ListProc = int32_t(ACE_API*)(const char*, ace_abi::ListRecord*);
using TestProc = int32_t(ACE_API*)(const char*, ace_abi::TestRecord*);
using ExtractProc = int32_t(ACE_API*)(const char*, ace_abi::ExtractRecord*);

// One slot per export.
struct EntryPoints {
  InitDllProc ACEInitDll = nullptr;
  ReadArchiveDataProc ACEReadArchiveData = nullptr;
  ListProc ACEList = nullptr;
  TestProc ACETest = nullptr;
  ExtractProc ACEExtract = nullptr;
};

enum class StartResult { Started, NotWritten, NotLoaded };

// The library from its image to its deletion. Its callbacks carry no context
// of their own, so one loader at a time receives them: the one most recently
// handed a sink.
class Loader {
 public:
  explicit Loader(std::span<const std::uint8_t> image = ExtractorImage) : image_(image) {}
  Loader(const Loader&) = delete;
  Loader& operator=(const Loader&) = delete;
  ~Loader() { Unload(); }

  // The system's temporary folder, ending with a backslash, or empty when the
  // system gives none.
  static std::string GetTempDir();

  // Finds the temporary folder, writes the image there, loads and binds it,
  // and initialises it.
  StartResult StartExtractor();
  bool WriteExtractorImage();
  // False when the file cannot be loaded or lacks one of the entry points; the
  // loader is then unloaded again.
  bool LoadExtractor();
  ace_abi::Result InitExtractor();
  // Every entry of the archive below destination, with the stored folders; the
  // library's result code unchanged.
  ace_abi::Result ExtractArchive(const char* archivePath, const char* destination);
  void Unload();
  // Unloads first: a loaded library's file cannot be deleted.
  void DeleteExtractorFile();

  void SetProgressSink(ProgressSink* sink);

  const std::string& TempDir() const { return tempDir_; }
  void SetTempDir(std::string dir) { tempDir_ = std::move(dir); }
  // The absolute path the library is loaded from.
  const std::string& ExtractorPath() const { return extractorPath_; }
  bool Loaded() const { return module_ != nullptr; }
  const EntryPoints& Entries() const { return entries_; }
  // Lets a check stand in for the library's entry points.
  void SetEntries(const EntryPoints& entries) { entries_ = entries; }

 private:
  std::span<const std::uint8_t> image_;
  std::string tempDir_;
  std::string extractorPath_;
  HMODULE module_ = nullptr;
  EntryPoints entries_;
};

// Where an exception raised inside a callback goes, since it must not unwind
// through the library; the application points it at its default display.
extern void (*CallbackExceptionHandler)(std::exception_ptr error);

int ACE_API ExtractStateCallback(ace_abi::Notice* notice);
int ACE_API ExtractRequestCallback(ace_abi::Notice* notice);
int ACE_API ExtractErrorCallback(ace_abi::Notice* notice);

}  // namespace unacev2
