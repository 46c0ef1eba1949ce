// A file opened through the Windows file calls whose every operation is
// checked at once: a failure raises the IoError with the system's error code,
// a short read 100, a short write 101.
#pragma once

#include <cstdint>
#include <string>

#include "platform/win32.h"

class CheckedFile {
 public:
  // Opens an existing file for reading and writing, shared with other readers
  // and writers; a file that cannot be written (read-only) fails to open.
  explicit CheckedFile(const std::string& path);
  CheckedFile(const CheckedFile&) = delete;
  CheckedFile& operator=(const CheckedFile&) = delete;
  // Releases the handle without a check when a failure ends the work early.
  ~CheckedFile();

  void Seek(uint64_t offset);  // from the start of the file
  void Read(void* buffer, DWORD count);
  void Write(const void* buffer, DWORD count);
  uint64_t Size();
  void Close();

  uint8_t ReadU8();
  uint16_t ReadU16();
  uint32_t ReadU32();

 private:
  HANDLE handle_;
};
