/*
 * Implements the file layer over POSIX descriptors; each path passes through ResolvedPath before
 * it reaches a system call. Writing runs create, write, set_time, commit. While partial_ is set,
 * the created file still has its temporary name, and close, which open_read and create call first,
 * removes it.
 */
#if !defined(_WIN32)
#include <dirent.h>
#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "pkr/files.h"
#include "pkr/tool.h"
#include "platform/dos_time.h"
#include "platform/posix/letter_case.h"

namespace pkr {
namespace {

// `path` spelt as on disk where it differs only in letter case.
struct ResolvedPath {
  char text[PATH_MAX];
  bool ok = false;

  // A path whose length reaches PATH_MAX leaves no room for the zero: ok stays false and text
  // unset, so ok is tested before text is used.
  explicit ResolvedPath(const char* path) {
    const size_t length = std::strlen(path);
    if (length >= sizeof text) return;
    std::memcpy(text, path, length + 1);
    // Both separators, as the Windows build takes them: the installer's code
    // hands the library program paths.
    std::replace(text, text + length, '\\', '/');
    posix_paths::MatchLetterCase(text);
    ok = true;
  }
};

bool DiskFull(int error) { return error == ENOSPC || error == EDQUOT; }

}  // namespace

void use_utf8_paths() {}

bool File::open_read(const char* path) {
  close();
  ResolvedPath resolved(path);
  if (!resolved.ok) return false;
  fd_ = ::open(resolved.text, O_RDONLY | O_CLOEXEC);
  if (fd_ < 0) return false;
  struct stat st;
  // A folder can be opened with O_RDONLY, so it is refused here by its type.
  if (fstat(fd_, &st) != 0 || S_ISDIR(st.st_mode)) {
    close();
    return false;
  }
  return true;
}

ace::Status File::create(const char* path) {
  close();
  ResolvedPath resolved(path);
  if (!resolved.ok) return ace::kOpenFailed;
  const size_t length = std::strlen(resolved.text);
  const char* slash = std::strrchr(resolved.text, '/');
  // For Musics/Menu.IT folder is 7, the slash included, and names comes to hold
  // Musics/.pkr-1a2b.7, a zero, then Musics/Menu.IT. Sharing the folder also lets commit finish
  // with a plain rename.
  const size_t folder = slash ? size_t(slash - resolved.text) + 1 : 0;
  // The temporary name, then the file's own.
  char* names = static_cast<char*>(std::malloc(folder + kTemporaryNameSize + length + 1));
  if (!names) return ace::kOpenFailed;
  std::memcpy(names, resolved.text, folder);
  // O_EXCL: a name that exists, even as a dangling link, is tried again under
  // another, never opened.
  int error = 0;
  for (int attempt = 0; attempt < 64 && fd_ < 0; ++attempt) {
    temporary_name(uint64_t(getpid()), names + folder);
    fd_ = ::open(names, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0644);
    error = fd_ < 0 ? errno : 0;
    // Only a taken name is worth another try; other errors would not go away with a new name.
    if (fd_ < 0 && error != EEXIST) break;
  }
  if (fd_ < 0) {
    std::free(names);
    return DiskFull(error) ? ace::kDiskFull : ace::kOpenFailed;
  }
  std::memcpy(names + std::strlen(names) + 1, resolved.text, length + 1);
  partial_ = names;
  return ace::kOk;
}

ace::Status File::commit(uint32_t) {
  if (!partial_) return ace::kOk;
  const bool done = ::rename(partial_, partial_ + std::strlen(partial_) + 1) == 0;
  // Saved before free and close can change errno; it counts only when the rename failed.
  const int error = errno;
  // With partial_ cleared, close has nothing to unlink; after a failure it stays set, and close
  // removes the temporary file.
  if (done) {
    std::free(partial_);
    partial_ = nullptr;
  }
  close();
  return done ? ace::kOk : DiskFull(error) ? ace::kDiskFull : ace::kOpenFailed;
}

void File::close() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  if (partial_) ::unlink(partial_);
  std::free(partial_);
  partial_ = nullptr;
}

bool File::is_open() const { return fd_ >= 0; }

long File::read(void* buffer, size_t size) {
  // Keeps the count within a 32-bit long; a larger request comes back short.
  if (size > 0x40000000) size = 0x40000000;
  for (;;) {
    ssize_t n = ::read(fd_, buffer, size);
    if (n >= 0) return long(n);
    if (errno != EINTR) return -1;
  }
}

bool File::seek(uint64_t position) {
  // A larger value would turn negative as a signed offset.
  if (position > uint64_t(INT64_MAX)) return false;
  return lseek(fd_, off_t(position), SEEK_SET) >= 0;
}

ace::Status File::write(const void* data, size_t size) {
  const char* p = static_cast<const char*>(data);
  while (size > 0) {
    ssize_t n = ::write(fd_, p, size);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && DiskFull(errno)) return ace::kDiskFull;
    // A write that takes nothing ends the loop as a failure, since size would never shrink.
    if (n <= 0) return ace::kWriteFailed;
    p += n;
    size -= size_t(n);
  }
  return ace::kOk;
}

// Works on the open descriptor, so it must run before commit, which closes it.
void File::set_time(uint32_t time) {
  const dos_time::Parts parts = dos_time::Split(time);
  struct tm t {};
  // tm counts years from 1900 and months from 0: March 2001 becomes 101 and 2. The -1 in tm_isdst
  // leaves it to mktime whether summer time applied.
  t.tm_year = int(parts.year) - 1900;
  t.tm_mon = int(parts.month) - 1;
  t.tm_mday = int(parts.day);
  t.tm_hour = int(parts.hour);
  t.tm_min = int(parts.minute);
  t.tm_sec = int(parts.second);
  t.tm_isdst = -1;
  const time_t when = mktime(&t);
  if (when == time_t(-1)) return;
  struct timespec times[2] = {{when, 0}, {when, 0}};
  futimens(fd_, times);
}

PathKind path_kind(const char* path) {
  ResolvedPath resolved(path);
  struct stat st;
  // lstat looks at a link itself, so even a dangling one is reported as a file.
  if (!resolved.ok || lstat(resolved.text, &st) != 0) return PathKind::kNone;
  return S_ISDIR(st.st_mode) ? PathKind::kDirectory : PathKind::kFile;
}

ace::Status make_directory(const char* path) {
  ResolvedPath resolved(path);
  if (!resolved.ok) return ace::kOpenFailed;
  if (mkdir(resolved.text, 0755) == 0) return ace::kOk;
  // Saved because the lstat below may overwrite it. That check turns the failure for a folder
  // already there into success.
  const int error = errno;
  struct stat st;
  if (lstat(resolved.text, &st) == 0 && S_ISDIR(st.st_mode)) return ace::kOk;
  return DiskFull(error) ? ace::kDiskFull : ace::kOpenFailed;
}

}  // namespace pkr
#endif
