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

// Puts `from` under the name `to`, replacing a file there. Windows refuses to
// replace a read-only file, which the caller has agreed to replace (as the
// native layer does); it keeps its mark when the replacing fails.
bool Replace(const wchar_t* from, const wchar_t* to) {
  if (MoveFileExW(from, to, MOVEFILE_REPLACE_EXISTING)) return true;
  const DWORD existing = GetFileAttributesW(to);
  if (existing == INVALID_FILE_ATTRIBUTES || !(existing & FILE_ATTRIBUTE_READONLY)) return false;
  SetFileAttributesW(to, existing & ~FILE_ATTRIBUTE_READONLY);
  if (MoveFileExW(from, to, MOVEFILE_REPLACE_EXISTING)) return true;
  SetFileAttributesW(to, existing);
  return false;
}

}  // namespace

void use_utf8_paths() { g_path_code_page = CP_UTF8; }

bool File::open_read(const char* path) {
  close();
  handle_ = CreateFileW(WidePath(path).get(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                        FILE_ATTRIBUTE_NORMAL, nullptr);
  return is_open();
}

bool File::create(const char* path) {
  close();
  const WidePath wide(path);
  const size_t length = wcslen(wide.get());
  if (length == 0) return false;
  size_t folder = length;
  while (folder > 0 && wide.get()[folder - 1] != L'\\' && wide.get()[folder - 1] != L'/') --folder;
  // The temporary name, then the file's own.
  wchar_t* names = static_cast<wchar_t*>(std::malloc((folder + kTemporaryNameSize + length + 1) * sizeof(wchar_t)));
  if (!names) return false;
  std::memcpy(names, wide.get(), folder * sizeof(wchar_t));
  // CREATE_NEW: a name that exists is tried again under another, never opened.
  for (int attempt = 0; attempt < 64 && !is_open(); ++attempt) {
    char name[kTemporaryNameSize];
    temporary_name(GetCurrentProcessId(), name);
    for (size_t i = 0; i == 0 || name[i - 1]; ++i) names[folder + i] = wchar_t(name[i]);
    handle_ = CreateFileW(names, GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (!is_open() && GetLastError() != ERROR_FILE_EXISTS) break;
  }
  if (!is_open()) {
    std::free(names);
    return false;
  }
  std::memcpy(names + wcslen(names) + 1, wide.get(), (length + 1) * sizeof(wchar_t));
  partial_ = names;
  return true;
}

bool File::commit(uint32_t attributes) {
  if (!partial_) return true;
  // An open file cannot be renamed over another.
  CloseHandle(handle_);
  handle_ = INVALID_HANDLE_VALUE;
  const wchar_t* name = partial_ + wcslen(partial_) + 1;
  const bool done = Replace(partial_, name);
  if (done) {
    const DWORD kept = attributes & (ace::kAttrReadOnly | ace::kAttrHidden | ace::kAttrSystem | ace::kAttrArchive);
    SetFileAttributesW(name, kept ? kept : FILE_ATTRIBUTE_NORMAL);
    std::free(partial_);
    partial_ = nullptr;
  }
  close();
  return done;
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

ace::Status File::write(const void* data, size_t size) {
  DWORD written = 0;
  if (WriteFile(handle_, data, DWORD(size), &written, nullptr) && written == size) return ace::kOk;
  const DWORD error = GetLastError();
  return error == ERROR_DISK_FULL || error == ERROR_HANDLE_DISK_FULL || (error == 0 && written < size)
             ? ace::kDiskFull
             : ace::kWriteFailed;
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

bool make_directory(const char* path) {
  return CreateDirectoryW(WidePath(path).get(), nullptr) || path_kind(path) == PathKind::kDirectory;
}


}  // namespace pkr
#endif
