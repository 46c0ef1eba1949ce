// The interface of pkr.dll, the ACE extraction library: its five entry points,
// the records they take and the notices its callbacks receive.
//
// The layout is a binary interface shared with 32-bit callers: every field is a
// little-endian 32-bit value and addresses are 32 bits wide there. On 64-bit
// builds the address fields are pointer-sized; the 32-bit offsets are checked
// at compile time below.
#pragma once

#include <cstddef>
#include <cstdint>

#if defined(_WIN32)
#define ACE_API __stdcall
#else
#define ACE_API
#endif

namespace ace_abi {

struct Notice;
using Callback = int(ACE_API*)(Notice* notice);

// Answers a callback gives.
enum Answer : int32_t { kAnswerYes = 0, kAnswerNo = 1, kAnswerCancel = 2 };

// Result codes of the entry points.
enum Result : int32_t {
  kOk = 0,
  kErrMemory = 1,     // an allocation failed
  kErrFiles = 2,      // an entry was refused: encrypted, unknown method, or a name leading outside the destination
  kErrFound = 3,      // archive missing or not an ACE archive
  kErrFull = 4,       // disk full
  kErrOpen = 5,       // a file could not be opened or created
  kErrRead = 6,       // read error, truncated archive, or a volume that is missing
  kErrWrite = 7,      // write error
  kErrParams = 8,     // bad parameters (missing record, library not initialised)
  kErrCrc = 9,        // damaged header or data
  kErrOther = 10,     // anything else
  kErrUserCancel = 255,  // a callback answered cancel
};

// Callback kinds (Notice::kind) and state codes (Notice::code).
enum NoticeKind : uint32_t {
  kKindArchive = 0,       // about the archive as a whole (volumes, headers)
  kKindArchivedFile = 1,  // about an entry of the archive
  kKindRealFile = 2,      // about a file on disk
  kKindProgress = 7,      // state: progress of an entry (code kStateProgress)
  kKindCrcCheck = 8,      // state: an entry's CRC result (code kStateEndCrcCheck)
};

enum StateCode : uint32_t {
  kStateStartArchive = 0x400,
  kStateStartFile = 0x410,
  kStateProgress = 0x420,
  kStateEndCrcCheck = 0x430,
};

// Notice::operation: what the running call does.
enum Operation : uint32_t { kOperationList = 0, kOperationTest = 1, kOperationExtract = 2 };

// Codes of the request callback's questions. Error notices carry the result
// code of the failure as their code (kErrCrc, kErrFiles, kErrOpen ...), with kind
// kKindArchivedFile for an entry's own fault and kKindRealFile for a file on disk.
enum RequestCode : uint32_t {
  kRequestOverwrite = 0x100,  // kind kKindRealFile: replace the existing file? yes / no (skip) / cancel
};

// Handed to ACEInitDll; the library copies what it keeps.
struct InitRecord {
  uint32_t reserved0;
  uint32_t maxArchiveScanBytes;  // how far to look for the archive signature
  uint32_t fileBufferSize;       // size of the library's own file buffers
  char* commentBuffer;           // lent to the library for archive comments
  uint32_t commentBufferSize;
  uint32_t commentState;
  uint8_t reserved24[96 - 24];
  const char* tempDir;           // null when there is none
  uint8_t reserved100[176 - 100];
  Callback infoCallback;
  Callback errorCallback;
  Callback requestCallback;
  Callback stateCallback;
  uint8_t reserved192[320 - 192];
};

// Which entries an operation takes.
struct FileSelection {
  const char* sourceDir;
  const char* fileList;     // "*" for every entry
  const char* excludeList;
  uint32_t fullMatch;
  uint8_t reserved16[80 - 16];
};

struct ExtractRecord {
  FileSelection files;
  const char* destinationDir;
  uint32_t excludePath;          // nonzero: drop the stored folders
  const char* decryptPassword;
  uint8_t reserved92[156 - 92];
};

struct TestRecord {
  FileSelection files;
  const char* decryptPassword;
  uint8_t reserved84[148 - 84];
};

struct ListRecord {
  FileSelection files;
  uint8_t reserved80[144 - 80];
};

// Filled by ACEReadArchiveData.
struct ArchiveData {
  uint32_t flags;           // main header flags
  uint32_t versionCreated;
  uint32_t versionExtract;
  uint32_t host;
  uint32_t volumeNumber;
  uint32_t timeCreated;     // DOS date and time
  uint8_t reserved24[64 - 24];
};

struct ReadArchiveDataRecord {
  ArchiveData* archiveData;  // filled by the call; a caller-owned record
  uint8_t reserved4[64 - 4];
};

// An entry, as the callbacks see it.
struct FileData {
  const char* name;         // the stored name, with its folders
  uint32_t packedSize;
  uint32_t originalSize;
  uint32_t crc32;           // as stored (the complement of the usual CRC-32)
  uint32_t attributes;
  uint32_t time;            // DOS date and time
  uint32_t method;          // compression type
  uint32_t quality;
  uint32_t flags;
  uint8_t reserved36[64 - 36];
};

struct ProgressData {
  uint32_t address;
  uint32_t size;
  uint64_t totalProcessedSize;
  uint64_t totalCompressedSize;
  uint64_t totalSize;
};

// What a callback receives.
struct Notice {
  uint32_t kind;
  uint32_t code;
  uint32_t operation;
  void* globalData;
  ArchiveData* archiveData;
  FileData* fileData;
  union {
    ProgressData* progress;  // kind kKindProgress
    uintptr_t crcOk;         // kind kKindCrcCheck: nonzero when the CRC matched
  };
};

#if defined(_WIN32) && !defined(_WIN64)
static_assert(sizeof(InitRecord) == 320);
static_assert(offsetof(InitRecord, maxArchiveScanBytes) == 4);
static_assert(offsetof(InitRecord, fileBufferSize) == 8);
static_assert(offsetof(InitRecord, commentBuffer) == 12);
static_assert(offsetof(InitRecord, commentBufferSize) == 16);
static_assert(offsetof(InitRecord, tempDir) == 96);
static_assert(offsetof(InitRecord, infoCallback) == 176);
static_assert(offsetof(InitRecord, errorCallback) == 180);
static_assert(offsetof(InitRecord, requestCallback) == 184);
static_assert(offsetof(InitRecord, stateCallback) == 188);
static_assert(sizeof(ExtractRecord) == 156);
static_assert(offsetof(ExtractRecord, files.fileList) == 4);
static_assert(offsetof(ExtractRecord, files.excludeList) == 8);
static_assert(offsetof(ExtractRecord, files.fullMatch) == 12);
static_assert(offsetof(ExtractRecord, destinationDir) == 80);
static_assert(offsetof(ExtractRecord, excludePath) == 84);
static_assert(offsetof(ExtractRecord, decryptPassword) == 88);
static_assert(offsetof(Notice, code) == 4);
static_assert(offsetof(Notice, fileData) == 20);
static_assert(offsetof(Notice, progress) == 24);
static_assert(offsetof(FileData, name) == 0);
static_assert(offsetof(ProgressData, totalProcessedSize) == 8);
static_assert(offsetof(ProgressData, totalSize) == 24);
#endif

}  // namespace ace_abi

// The five entry points (undecorated names).
extern "C" {
int32_t ACE_API ACEInitDll(ace_abi::InitRecord* init);
int32_t ACE_API ACEReadArchiveData(const char* archiveName, ace_abi::ReadArchiveDataRecord* data);
int32_t ACE_API ACEList(const char* archiveName, ace_abi::ListRecord* list);
int32_t ACE_API ACETest(const char* archiveName, ace_abi::TestRecord* test);
int32_t ACE_API ACEExtract(const char* archiveName, ace_abi::ExtractRecord* extract);
}
