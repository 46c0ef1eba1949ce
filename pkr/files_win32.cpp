#if defined(_WIN32)
#include <windows.h>

#include <cstdlib>
#include <cstring>
#include <cwchar>

#include "ace/format/format.h"
#include "pkr/files.h"
#include "pkr/tool.h"

namespace pkr {
namespace {

// The code page of the paths the layer is given: the ANSI one, as pkr.dll's
// callers and archives name files, or UTF-8 for the pkr tool.
UINT g_path_code_page = CP_ACP;

// A path for the wide calls: the ANSI calls stop at 260 characters, even in
// the \\?\ form, and reach only the letters of the ANSI code page.
class WidePath {
 public:
  explicit WidePath(const char* path) : ok_(MultiByteToWideChar(g_path_code_page, 0, path, -1, text_, kSize) > 0) {}
  // Empty when the path does not fit: the call then fails as for a missing file.
  const wchar_t* get() const { return ok_ ? text_ : L""; }

 private:
  static constexpr int kSize = 4096;  // the library's own limit on a path
  wchar_t text_[kSize];
  bool ok_;
};

bool DiskFull(DWORD error) { return error == ERROR_DISK_FULL || error == ERROR_HANDLE_DISK_FULL; }

// The status of a failed call, from its error code (read before anything
// else can change it).
ace::Status Failed(DWORD error, ace::Status otherwise) { return DiskFull(error) ? ace::kDiskFull : otherwise; }

// Puts `from` under the name `to`, replacing a file there; 0 or the error
// code of the failure. Windows refuses to replace a read-only file, which the
// caller has agreed to replace (as the native layer does); it keeps its mark
// when the replacing fails.
DWORD Replace(const wchar_t* from, const wchar_t* to) {
  if (MoveFileExW(from, to, MOVEFILE_REPLACE_EXISTING)) return 0;
  const DWORD error = GetLastError();
  const DWORD existing = GetFileAttributesW(to);
  if (existing == INVALID_FILE_ATTRIBUTES || !(existing & FILE_ATTRIBUTE_READONLY)) return error;
  SetFileAttributesW(to, existing & ~FILE_ATTRIBUTE_READONLY);
  if (MoveFileExW(from, to, MOVEFILE_REPLACE_EXISTING)) return 0;
  const DWORD again = GetLastError();
  SetFileAttributesW(to, existing);
  return again;
}

}  // namespace

void use_utf8_paths() { g_path_code_page = CP_UTF8; }

bool File::open_read(const char* path) {
  close();
  handle_ = CreateFileW(WidePath(path).get(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                        FILE_ATTRIBUTE_NORMAL, nullptr);
  return is_open();
}

ace::Status File::create(const char* path) {
  close();
  const WidePath wide(path);
  const size_t length = wcslen(wide.get());
  if (length == 0) return ace::kOpenFailed;
  size_t folder = length;
  while (folder > 0 && wide.get()[folder - 1] != L'\\' && wide.get()[folder - 1] != L'/') --folder;
  // The temporary name, then the file's own.
  wchar_t* names = static_cast<wchar_t*>(std::malloc((folder + kTemporaryNameSize + length + 1) * sizeof(wchar_t)));
  if (!names) return ace::kOpenFailed;
  std::memcpy(names, wide.get(), folder * sizeof(wchar_t));
  // CREATE_NEW: a name that exists is tried again under another, never opened.
  DWORD error = 0;
  for (int attempt = 0; attempt < 64 && !is_open(); ++attempt) {
    char name[kTemporaryNameSize];
    temporary_name(GetCurrentProcessId(), name);
    for (size_t i = 0; i == 0 || name[i - 1]; ++i) names[folder + i] = wchar_t(name[i]);
    handle_ = CreateFileW(names, GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    error = is_open() ? 0 : GetLastError();
    if (error != 0 && error != ERROR_FILE_EXISTS) break;
  }
  if (!is_open()) {
    std::free(names);
    return Failed(error, ace::kOpenFailed);
  }
  std::memcpy(names + wcslen(names) + 1, wide.get(), (length + 1) * sizeof(wchar_t));
  partial_ = names;
  return ace::kOk;
}

ace::Status File::commit(uint32_t attributes) {
  if (!partial_) return ace::kOk;
  // An open file cannot be renamed over another.
  CloseHandle(handle_);
  handle_ = INVALID_HANDLE_VALUE;
  const wchar_t* name = partial_ + wcslen(partial_) + 1;
  const DWORD error = Replace(partial_, name);
  if (error == 0) {
    const DWORD kept = attributes & (ace::kAttrReadOnly | ace::kAttrHidden | ace::kAttrSystem | ace::kAttrArchive);
    SetFileAttributesW(name, kept ? kept : FILE_ATTRIBUTE_NORMAL);
    std::free(partial_);
    partial_ = nullptr;
  }
  close();
  return error == 0 ? ace::kOk : Failed(error, ace::kOpenFailed);
}

void File::close() {
  if (is_open()) CloseHandle(handle_);
  handle_ = INVALID_HANDLE_VALUE;
  if (!partial_) return;
  DeleteFileW(partial_);
  std::free(partial_);
  partial_ = nullptr;
}

bool File::is_open() const { return handle_ != INVALID_HANDLE_VALUE; }

long File::read(void* buffer, size_t size) {
  DWORD got = 0;
  if (size > 0x40000000) size = 0x40000000;
  if (!ReadFile(handle_, buffer, DWORD(size), &got, nullptr)) return -1;
  return long(got);
}

bool File::seek(uint64_t position) {
  LARGE_INTEGER to;
  to.QuadPart = LONGLONG(position);
  return position <= uint64_t(INT64_MAX) && SetFilePointerEx(handle_, to, nullptr, FILE_BEGIN);
}

// A disk with room for only part of the bytes takes that part and reports
// success; the rest is written again, so that the full disk shows in the
// failure that follows. The error code left over from some earlier call says
// nothing about a write that succeeded.
ace::Status File::write(const void* data, size_t size) {
  const char* next = static_cast<const char*>(data);
  while (size > 0) {
    DWORD written = 0;
    const DWORD part = size > 0x40000000 ? 0x40000000 : DWORD(size);
    if (!WriteFile(handle_, next, part, &written, nullptr)) return Failed(GetLastError(), ace::kWriteFailed);
    // Nothing taken, and no failure given: a disk file does so only when full.
    if (written == 0) return ace::kDiskFull;
    next += written;
    size -= written;
  }
  return ace::kOk;
}

void File::set_time(uint32_t dos_time) {
  FILETIME local, utc;
  if (DosDateTimeToFileTime(WORD(dos_time >> 16), WORD(dos_time), &local) && LocalFileTimeToFileTime(&local, &utc))
    SetFileTime(handle_, nullptr, nullptr, &utc);
}

PathKind path_kind(const char* path) {
  const DWORD attributes = GetFileAttributesW(WidePath(path).get());
  if (attributes == INVALID_FILE_ATTRIBUTES) return PathKind::kNone;
  return attributes & FILE_ATTRIBUTE_DIRECTORY ? PathKind::kDirectory : PathKind::kFile;
}

ace::Status make_directory(const char* path) {
  if (CreateDirectoryW(WidePath(path).get(), nullptr)) return ace::kOk;
  const DWORD error = GetLastError();
  return path_kind(path) == PathKind::kDirectory ? ace::kOk : Failed(error, ace::kOpenFailed);
}


}  // namespace pkr
#endif
