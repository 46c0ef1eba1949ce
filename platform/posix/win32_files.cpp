#include "platform/posix/win32_files.h"
#include "platform/posix/letter_case.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <set>
#include <vector>

extern char** environ;

namespace {

// ---- paths ----------------------------------------------------------------

bool Exists(const std::string& path) {
  struct stat st;
  return lstat(path.c_str(), &st) == 0;
}

// "C:\x\y" -> "/x/y", "a\b" -> "a/b".
std::string WithPosixSeparators(const char* path) {
  std::string p = path ? path : "";
  std::replace(p.begin(), p.end(), '\\', '/');
  // A drive letter stands for the root of the single tree this machine has.
  if (p.size() >= 2 && std::isalpha(static_cast<unsigned char>(p[0])) && p[1] == ':') {
    p.replace(0, 2, "/");
  }
  return p;
}

std::string WithProgramSeparators(std::string path) {
  std::replace(path.begin(), path.end(), '/', '\\');
  return path;
}

// The folder that holds the last component: what decides between "file not
// found" and "path not found" on Windows.
std::string ParentOf(const std::string& posixPath) {
  auto slash = posixPath.find_last_of('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return posixPath.substr(0, slash);
}

bool IsDirectory(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Windows has a read-only attribute that binds even an administrator; here it
// is a file that nobody may write, so the layer behaves alike when run as root.
bool IsReadOnly(const struct stat& st) {
  return !S_ISDIR(st.st_mode) && (st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0;
}

// Sets the Windows error for a failed call on `posixPath`.
void SetErrorFor(int err, const std::string& posixPath) {
  DWORD code = Win32ErrorFromErrno(err);
  if (err == ENOENT && !IsDirectory(ParentOf(posixPath))) code = ERROR_PATH_NOT_FOUND;
  SetLastError(code);
}

DWORD CopyOut(const std::string& text, LPSTR buffer, DWORD bufferLength) {
  if (text.size() + 1 > bufferLength || !buffer) return static_cast<DWORD>(text.size() + 1);
  std::memcpy(buffer, text.c_str(), text.size() + 1);
  return static_cast<DWORD>(text.size());
}

std::string CurrentDirectory() {
  std::vector<char> buf(PATH_MAX);
  while (!getcwd(buf.data(), buf.size())) {
    if (errno != ERANGE) return {};
    buf.resize(buf.size() * 2);
  }
  return buf.data();
}

// ---- handles ----------------------------------------------------------------

struct FileObject {
  int fd;
};

std::mutex handles_mutex;
std::set<FileObject*> live_handles;

FileObject* FileFrom(HANDLE handle) {
  std::lock_guard lock(handles_mutex);
  auto it = live_handles.find(static_cast<FileObject*>(handle));
  if (it == live_handles.end()) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  return *it;
}

int OpenFlags(DWORD access, DWORD disposition) {
  int flags = O_CLOEXEC;
  bool read = access & GENERIC_READ, write = access & GENERIC_WRITE;
  flags |= write ? (read ? O_RDWR : O_WRONLY) : O_RDONLY;
  switch (disposition) {
    case CREATE_NEW: return flags | O_CREAT | O_EXCL;
    case CREATE_ALWAYS: return flags | O_CREAT | O_TRUNC;
    case OPEN_ALWAYS: return flags | O_CREAT;
    case TRUNCATE_EXISTING: return flags | O_TRUNC;
    default: return flags;
  }
}

// A Windows-style error for an errno of read/write on an open file: a handle
// opened without the needed access is "access denied" there.
DWORD TransferError(int err) {
  return err == EBADF ? ERROR_ACCESS_DENIED : Win32ErrorFromErrno(err);
}

}  // namespace

namespace win32shim {

std::string PosixPathFromWin32(LPCSTR path) {
  // Empty components go ("a//b" is "a/b"), as Windows takes them.
  const std::string p = WithPosixSeparators(path);
  std::string resolved = p.starts_with('/') ? "/" : "";
  for (size_t pos = 0; pos < p.size();) {
    size_t end = p.find('/', pos);
    if (end == std::string::npos) end = p.size();
    if (end > pos) resolved += p.substr(pos, end - pos) + (end < p.size() ? "/" : "");
    pos = end + 1;
  }
  posix_paths::MatchLetterCase(resolved.data());
  return resolved;
}

}  // namespace win32shim

using win32shim::PosixPathFromWin32;

// ---- files ------------------------------------------------------------------

// Sharing modes are accepted and not enforced: POSIX has no mandatory locks,
// and the program never opens a file twice at once.
HANDLE CreateFileA(LPCSTR fileName, DWORD desiredAccess, DWORD /*shareMode*/,
                   LPSECURITY_ATTRIBUTES /*security*/, DWORD creationDisposition,
                   DWORD /*flagsAndAttributes*/, HANDLE /*templateFile*/) {
  if (!fileName || creationDisposition < CREATE_NEW || creationDisposition > TRUNCATE_EXISTING ||
      (creationDisposition == TRUNCATE_EXISTING && !(desiredAccess & GENERIC_WRITE))) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return INVALID_HANDLE_VALUE;
  }
  std::string path = PosixPathFromWin32(fileName);
  struct stat st;
  bool existed = stat(path.c_str(), &st) == 0;
  if (existed && creationDisposition == CREATE_NEW) {
    SetLastError(ERROR_FILE_EXISTS);
    return INVALID_HANDLE_VALUE;
  }
  // Windows opens no folder as a file, and writes no read-only file.
  if (existed && (S_ISDIR(st.st_mode) || (IsReadOnly(st) && (desiredAccess & GENERIC_WRITE)))) {
    SetLastError(ERROR_ACCESS_DENIED);
    return INVALID_HANDLE_VALUE;
  }
  if (!path.empty() && path.back() == '/') {  // names a folder, and none is there
    std::string name = path.substr(0, path.size() - 1);
    if (Exists(name)) {
      SetLastError(ERROR_INVALID_NAME);  // a file named as a folder
    } else {
      SetErrorFor(ENOENT, name);
    }
    return INVALID_HANDLE_VALUE;
  }
  int fd = open(path.c_str(), OpenFlags(desiredAccess, creationDisposition), 0666);
  if (fd < 0) {
    int err = errno;
    SetErrorFor(err, path);
    if (err == EEXIST) SetLastError(ERROR_FILE_EXISTS);  // lost a race with another creator
    return INVALID_HANDLE_VALUE;
  }
  auto* file = new FileObject{fd};
  {
    std::lock_guard lock(handles_mutex);
    live_handles.insert(file);
  }
  bool reportsExisting = creationDisposition == CREATE_ALWAYS || creationDisposition == OPEN_ALWAYS;
  SetLastError(existed && reportsExisting ? ERROR_ALREADY_EXISTS : ERROR_SUCCESS);
  return file;
}

BOOL ReadFile(HANDLE handle, LPVOID buffer, DWORD bytesToRead, LPDWORD bytesRead,
              LPOVERLAPPED /*overlapped*/) {
  if (bytesRead) *bytesRead = 0;
  FileObject* file = FileFrom(handle);
  if (!file) return FALSE;
  auto* out = static_cast<char*>(buffer);
  DWORD done = 0;
  while (done < bytesToRead) {
    ssize_t n = read(file->fd, out + done, bytesToRead - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      SetLastError(TransferError(errno));
      if (bytesRead) *bytesRead = done;
      return FALSE;
    }
    if (n == 0) break;  // end of file: a short count, not a failure
    done += static_cast<DWORD>(n);
  }
  if (bytesRead) *bytesRead = done;
  return TRUE;
}

BOOL WriteFile(HANDLE handle, LPCVOID buffer, DWORD bytesToWrite, LPDWORD bytesWritten,
               LPOVERLAPPED /*overlapped*/) {
  if (bytesWritten) *bytesWritten = 0;
  FileObject* file = FileFrom(handle);
  if (!file) return FALSE;
  auto* in = static_cast<const char*>(buffer);
  DWORD done = 0;
  while (done < bytesToWrite) {
    ssize_t n = write(file->fd, in + done, bytesToWrite - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      SetLastError(n < 0 ? TransferError(errno) : ERROR_DISK_FULL);
      if (bytesWritten) *bytesWritten = done;
      return FALSE;
    }
    done += static_cast<DWORD>(n);
  }
  if (bytesWritten) *bytesWritten = done;
  return TRUE;
}

DWORD SetFilePointer(HANDLE handle, LONG distanceToMove, PLONG distanceToMoveHigh,
                     DWORD moveMethod) {
  FileObject* file = FileFrom(handle);
  if (!file) return INVALID_SET_FILE_POINTER;
  // With a high part the distance is a 64-bit number; without, the signed low part.
  int64_t distance = distanceToMoveHigh
      ? static_cast<int64_t>((static_cast<uint64_t>(static_cast<uint32_t>(*distanceToMoveHigh)) << 32) |
                             static_cast<uint32_t>(distanceToMove))
      : distanceToMove;
  int whence = moveMethod == FILE_BEGIN ? SEEK_SET : moveMethod == FILE_CURRENT ? SEEK_CUR
             : moveMethod == FILE_END ? SEEK_END : -1;
  if (whence < 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return INVALID_SET_FILE_POINTER;
  }
  off_t base = whence == SEEK_SET ? 0 : lseek(file->fd, 0, whence);
  if (base < 0) {
    SetLastError(TransferError(errno));
    return INVALID_SET_FILE_POINTER;
  }
  int64_t target = static_cast<int64_t>(base) + distance;
  if (target < 0) {
    SetLastError(ERROR_NEGATIVE_SEEK);
    return INVALID_SET_FILE_POINTER;
  }
  if (!distanceToMoveHigh && target > 0xFFFFFFFE) {  // not expressible in the low part alone
    SetLastError(ERROR_INVALID_PARAMETER);
    return INVALID_SET_FILE_POINTER;
  }
  if (lseek(file->fd, static_cast<off_t>(target), SEEK_SET) < 0) {
    SetLastError(TransferError(errno));
    return INVALID_SET_FILE_POINTER;
  }
  if (distanceToMoveHigh) *distanceToMoveHigh = static_cast<LONG>(target >> 32);
  DWORD low = static_cast<DWORD>(target);
  // A position whose low part looks like the failure value is told apart by the error.
  if (low == INVALID_SET_FILE_POINTER) SetLastError(ERROR_SUCCESS);
  return low;
}

DWORD GetFileSize(HANDLE handle, LPDWORD fileSizeHigh) {
  FileObject* file = FileFrom(handle);
  struct stat st;
  if (!file) return INVALID_FILE_SIZE;
  if (fstat(file->fd, &st) != 0) {
    SetLastError(TransferError(errno));
    return INVALID_FILE_SIZE;
  }
  uint64_t size = static_cast<uint64_t>(st.st_size);
  if (fileSizeHigh) *fileSizeHigh = static_cast<DWORD>(size >> 32);
  DWORD low = static_cast<DWORD>(size);
  if (low == INVALID_FILE_SIZE) SetLastError(ERROR_SUCCESS);
  return low;
}

BOOL CloseHandle(HANDLE handle) {
  FileObject* file;
  {
    std::lock_guard lock(handles_mutex);
    auto it = live_handles.find(static_cast<FileObject*>(handle));
    if (it == live_handles.end()) {
      SetLastError(ERROR_INVALID_HANDLE);
      return FALSE;
    }
    file = *it;
    live_handles.erase(it);
  }
  int result = close(file->fd);
  int err = errno;
  delete file;
  if (result != 0 && err != EINTR) {
    SetLastError(Win32ErrorFromErrno(err));
    return FALSE;
  }
  return TRUE;
}

// ---- folders ----------------------------------------------------------------

BOOL CreateDirectoryA(LPCSTR pathName, LPSECURITY_ATTRIBUTES /*security*/) {
  std::string path = PosixPathFromWin32(pathName);
  if (mkdir(path.c_str(), 0777) != 0) {
    int err = errno;
    // A folder is made one level at a time: a missing parent is a missing path.
    SetLastError(err == ENOENT ? ERROR_PATH_NOT_FOUND : Win32ErrorFromErrno(err));
    return FALSE;
  }
  return TRUE;
}

BOOL RemoveDirectoryA(LPCSTR pathName) {
  std::string path = PosixPathFromWin32(pathName);
  if (rmdir(path.c_str()) != 0) {
    int err = errno;
    if (err == ENOTEMPTY || err == EEXIST) {
      SetLastError(ERROR_DIR_NOT_EMPTY);
    } else if (err == ENOTDIR) {
      SetLastError(ERROR_DIRECTORY);
    } else {
      SetErrorFor(err, path);
    }
    return FALSE;
  }
  return TRUE;
}

BOOL DeleteFileA(LPCSTR fileName) {
  std::string path = PosixPathFromWin32(fileName);
  struct stat st;
  if (lstat(path.c_str(), &st) == 0 && (S_ISDIR(st.st_mode) || IsReadOnly(st))) {
    SetLastError(ERROR_ACCESS_DENIED);
    return FALSE;
  }
  if (unlink(path.c_str()) != 0) {
    SetErrorFor(errno, path);
    return FALSE;
  }
  return TRUE;
}

DWORD GetFileAttributesA(LPCSTR fileName) {
  std::string path = PosixPathFromWin32(fileName);
  struct stat st;
  if (stat(path.c_str(), &st) != 0) {
    SetErrorFor(errno, path);
    return INVALID_FILE_ATTRIBUTES;
  }
  if (S_ISDIR(st.st_mode)) return FILE_ATTRIBUTE_DIRECTORY;
  // Files carry the archive mark that Windows gives every file written.
  return FILE_ATTRIBUTE_ARCHIVE | (IsReadOnly(st) ? FILE_ATTRIBUTE_READONLY : 0);
}

// ---- process paths and environment ------------------------------------------

BOOL SetCurrentDirectoryA(LPCSTR pathName) {
  std::string path = PosixPathFromWin32(pathName);
  if (chdir(path.c_str()) != 0) {
    int err = errno;
    if (err == ENOTDIR && Exists(path)) {
      SetLastError(ERROR_DIRECTORY);
    } else {
      SetErrorFor(err, path);
    }
    return FALSE;
  }
  return TRUE;
}

DWORD GetCurrentDirectoryA(DWORD bufferLength, LPSTR buffer) {
  std::string cwd = CurrentDirectory();
  if (cwd.empty()) {
    SetLastError(Win32ErrorFromErrno(errno));
    return 0;
  }
  return CopyOut(WithProgramSeparators(cwd), buffer, bufferLength);
}

DWORD GetTempPathA(DWORD bufferLength, LPSTR buffer) {
  const char* tmp = std::getenv("TMPDIR");
  std::string path = tmp && *tmp ? tmp : "/tmp";
  if (path.back() != '/') path += '/';
  return CopyOut(WithProgramSeparators(path), buffer, bufferLength);
}

// Environment names are matched without regard to letter case, as on Windows.
DWORD GetEnvironmentVariableA(LPCSTR name, LPSTR buffer, DWORD size) {
  const char* value = name ? std::getenv(name) : nullptr;
  if (!value && name) {
    size_t length = std::strlen(name);
    for (char** entry = environ; *entry; ++entry) {
      if (strncasecmp(*entry, name, length) == 0 && (*entry)[length] == '=') {
        value = *entry + length + 1;
        break;
      }
    }
  }
  if (!value) {
    SetLastError(ERROR_ENVVAR_NOT_FOUND);
    return 0;
  }
  return CopyOut(value, buffer, size);
}

// Makes a path absolute and resolves "." and ".." by text, as Windows does,
// without looking at the file system.
DWORD GetFullPathNameA(LPCSTR fileName, DWORD bufferLength, LPSTR buffer, LPSTR* filePart) {
  if (!fileName || !*fileName) {
    SetLastError(ERROR_INVALID_NAME);
    return 0;
  }
  std::string text = fileName;
  std::replace(text.begin(), text.end(), '/', '\\');
  std::string prefix;  // kept as given: "C:" or nothing
  if (text.size() >= 2 && std::isalpha(static_cast<unsigned char>(text[0])) && text[1] == ':') {
    prefix = text.substr(0, 2);
    text = text.substr(2);
  }
  if (!text.starts_with('\\')) {
    text = WithProgramSeparators(CurrentDirectory()) + "\\" + text;
  }
  std::vector<std::string> parts;
  size_t pos = 0;
  while (pos <= text.size()) {
    size_t end = std::min(text.find('\\', pos), text.size());
    std::string name = text.substr(pos, end - pos);
    if (name == "..") {
      if (!parts.empty()) parts.pop_back();
    } else if (!name.empty() && name != ".") {
      parts.push_back(name);
    }
    pos = end + 1;
  }
  std::string full = prefix;
  for (const auto& name : parts) full += "\\" + name;
  bool endsInFolder = text.ends_with('\\') || text.ends_with("\\.") || text.ends_with("\\..");
  if (parts.empty() || endsInFolder) full += "\\";
  DWORD result = CopyOut(full, buffer, bufferLength);
  if (filePart && buffer && result < bufferLength) {
    *filePart = endsInFolder || parts.empty() ? nullptr : buffer + full.find_last_of('\\') + 1;
  }
  return result;
}

DWORD GetModuleFileNameA(HMODULE module, LPSTR fileName, DWORD size) {
  if (module) {
    SetLastError(ERROR_MOD_NOT_FOUND);
    return 0;
  }
  std::vector<char> target(PATH_MAX + 1);
  ssize_t n = readlink("/proc/self/exe", target.data(), PATH_MAX);
  if (n < 0) {
    SetLastError(Win32ErrorFromErrno(errno));
    return 0;
  }
  std::string path = WithProgramSeparators(std::string(target.data(), static_cast<size_t>(n)));
  if (size == 0) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return 0;
  }
  // Like Windows, a short buffer gets the path cut to fit and the full size as result.
  if (path.size() + 1 > size) {
    std::memcpy(fileName, path.data(), size - 1);
    fileName[size - 1] = '\0';
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return size;
  }
  std::memcpy(fileName, path.c_str(), path.size() + 1);
  SetLastError(ERROR_SUCCESS);
  return static_cast<DWORD>(path.size());
}
