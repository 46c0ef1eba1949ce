// The extraction unit: writes the extraction library out of the installer's
// own data into the temporary folder as "pkr.dll", loads it from there, binds
// its entry points, initialises it, extracts through it and answers its
// callbacks. It reports through flags and the library's result codes, never
// through exceptions.
#pragma once

#include <cstdint>
#include <exception>
#include <span>
#include <string>

#include "pkr/unace.h"
#include "platform/win32.h"

namespace unacev2 {

// Receives the library's notices: kind 0 is a progress step (A = total bytes,
// B = bytes processed), kind 1 a file's CRC result (A nonzero when it matched,
// B = 0).
using ProgressProc = void (*)(const std::string& fileName, int kind, int32_t a, int32_t b);

// The library's complete file, embedded at build time.
extern const std::span<const std::uint8_t> ExtractorImage;

// The temporary folder, ending with a backslash, or empty when the system
// gives none. Set once by StartExtractor.
extern std::string TempDir;
// The absolute path the library is loaded from.
extern std::string ExtractorPath;
extern HMODULE ExtractorModule;

using InitDllProc = int32_t(ACE_API*)(ace_abi::InitRecord*);
using ReadArchiveDataProc = int32_t(ACE_API*)(const char*, ace_abi::ReadArchiveDataRecord*);
using ListProc = int32_t(ACE_API*)(const char*, ace_abi::ListRecord*);
using TestProc = int32_t(ACE_API*)(const char*, ace_abi::TestRecord*);
using ExtractProc = int32_t(ACE_API*)(const char*, ace_abi::ExtractRecord*);

// One slot per export, bound by LoadExtractor.
struct EntryPoints {
  InitDllProc ACEInitDll;
  ReadArchiveDataProc ACEReadArchiveData;
  ListProc ACEList;
  TestProc ACETest;
  ExtractProc ACEExtract;
};
extern EntryPoints Extractor;

// Filled by the main window once the library has started; empty until then.
extern ProgressProc ProgressHandler;
// Where an exception raised inside a callback goes, since it must not unwind
// through the library; the application points it at its default display.
extern void (*CallbackExceptionHandler)(std::exception_ptr error);

std::string GetTempDir();
bool WriteExtractorImage();
bool LoadExtractor();
// True when the library is not available (not written, loaded, bound).
bool StartExtractor();
void DeleteExtractorFile();

int32_t InitExtractor();
// Extracts every entry of the archive below destination, with the stored
// folders; returns the library's result code unchanged.
int32_t ExtractArchive(const char* archivePath, const char* destination);

int ACE_API ExtractStateCallback(ace_abi::Notice* notice);
int ACE_API ExtractRequestCallback(ace_abi::Notice* notice);
int ACE_API ExtractErrorCallback(ace_abi::Notice* notice);

}  // namespace unacev2
