// The library's own small file layer: the Win32 API on Windows, POSIX
// elsewhere. Natively, existing path components are matched without regard to
// letter case, as Windows matches them, so "MUSICS/menu.it" finds "Musics/Menu.IT".
#pragma once

#include <cstddef>
#include <cstdint>

#include "ace/decode/archive.h"
#include "ace/format/status.h"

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
  // Creates the file for writing. The bytes go to a new file of a temporary
  // name in the same folder (see temporary_name) until commit(): a failed or
  // stopped extraction leaves no file that looks complete, and an existing
  // file stays until the new one is whole. The temporary file is made
  // exclusively, so nothing already there (a file, a hard or symbolic link)
  // is written through or removed. kDiskFull when the disk has no room even
  // for the file's entry, kOpenFailed for other failures.
  ace::Status create(const char* path);
  // Puts a created file under its own name; on failure (kDiskFull or
  // kOpenFailed) the temporary file is removed. On Windows the file then
  // takes the read-only, hidden, system and archive bits of `attributes` (the
  // archive's attribute word), read-only last of all its properties; natively
  // they are not kept and the file keeps the mode it was created with.
  ace::Status commit(uint32_t attributes);
  // Closes the file; a created file not committed is removed.
  void close();
  bool is_open() const;

  long read(void* buffer, size_t size) override;
  bool seek(uint64_t position) override;
  // Writes all of it: kDiskFull when the disk ran out of space, kWriteFailed
  // for other failures.
  ace::Status write(const void* data, size_t size);
  // Sets the modification time from a DOS date and time (local time).
  void set_time(uint32_t dos_time);

 private:
#if defined(_WIN32)
  void* handle_ = reinterpret_cast<void*>(intptr_t(-1));
  wchar_t* partial_ = nullptr;  // a created file's temporary name, then its own
#else
  int fd_ = -1;
  char* partial_ = nullptr;  // a created file's temporary name, then its own
#endif
};

// The name of the next temporary file a process tries: kTemporaryPrefix, the
// process's number in hexadecimal, a dot and a count of the names it tried,
// at most kTemporaryNameSize bytes with the terminating zero. It does not
// grow with the entry's name, so a name of the longest a folder takes can
// still be extracted. It can be foreseen, and need not be hidden: the file
// is made exclusively, and a name that exists is passed over for the next.
inline constexpr char kTemporaryPrefix[] = ".pkr-";
inline constexpr size_t kTemporaryNameSize = sizeof kTemporaryPrefix + 16 + 1 + 10;
void temporary_name(uint64_t process, char* out);

enum class PathKind { kNone, kFile, kDirectory };
PathKind path_kind(const char* path);

// Creates one folder level: kOk when the folder exists afterwards, else
// kDiskFull when the disk had no room for it, kOpenFailed for other failures.
ace::Status make_directory(const char* path);

}  // namespace pkr
