// The library's own small file layer: the Win32 API on Windows, POSIX
// elsewhere. Natively, existing path components are matched without regard to
// letter case, as Windows matches them, so "MUSICS/menu.it" finds "Musics/Menu.IT".
#pragma once

#include <cstddef>
#include <cstdint>

#include "ace/archive.h"
#include "ace/status.h"

namespace pkr {

#if defined(_WIN32)
inline constexpr char kSeparator = '\\';
#else
inline constexpr char kSeparator = '/';
#endif

class File final : public ace::Source {
 public:
  File() = default;
  ~File() { close(); }
  File(const File&) = delete;
  File& operator=(const File&) = delete;

  bool open_read(const char* path);
  // Creates or truncates the file for writing.
  bool create(const char* path);
  void close();
  bool is_open() const;

  long read(void* buffer, size_t size) override;
  bool seek(uint64_t position) override;
  // kDiskFull when the disk ran out of space, kWriteFailed for other failures.
  ace::Status write(const void* data, size_t size);
  // Sets the modification time from a DOS date and time (local time).
  void set_time(uint32_t dos_time);

 private:
#if defined(_WIN32)
  void* handle_ = reinterpret_cast<void*>(intptr_t(-1));
#else
  int fd_ = -1;
#endif
};

enum class PathKind { kNone, kFile, kDirectory };
PathKind path_kind(const char* path);

// Creates one folder level; true when the folder exists afterwards.
bool make_directory(const char* path);

}  // namespace pkr
