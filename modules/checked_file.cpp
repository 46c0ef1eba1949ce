/*
 * Wraps one Win32 file handle so that a transfer either moves the full count or throws, with the
 * fixed-width reads built on Read and sharing the file position that Seek sets.
 */
#include "modules/checked_file.h"

#include "platform/errors.h"
#include "platform/little_endian.h"

CheckedFile::CheckedFile(const std::string& path)
    : handle_(CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                          nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr)) {
  CheckIo(handle_ != INVALID_HANDLE_VALUE);
}

CheckedFile::~CheckedFile() {
  if (handle_ != INVALID_HANDLE_VALUE) CloseHandle(handle_);
}

void CheckedFile::Seek(uint64_t offset) {
  // SetFilePointer takes the offset in two halves: 0x100000005 goes in as high 1 and low 5.
  LONG high = static_cast<LONG>(offset >> 32);
  // A position whose low part equals the failure value is told apart by the error.
  SetLastError(ERROR_SUCCESS);
  DWORD low = SetFilePointer(handle_, static_cast<LONG>(offset & 0xFFFFFFFF), &high, FILE_BEGIN);
  CheckIo(low != INVALID_SET_FILE_POINTER || GetLastError() == ERROR_SUCCESS);
}

void CheckedFile::Read(void* buffer, DWORD count) {
  DWORD done = 0;
  CheckIo(ReadFile(handle_, buffer, count, &done, nullptr));
  // ReadFile also succeeds at the end of the file with fewer bytes, so the count needs its own
  // test.
  if (done != count) throw IoError(IoError::kShortRead);
}

void CheckedFile::Write(const void* buffer, DWORD count) {
  DWORD done = 0;
  CheckIo(WriteFile(handle_, buffer, count, &done, nullptr));
  if (done != count) throw IoError(IoError::kShortWrite);
}

uint64_t CheckedFile::Size() {
  DWORD high = 0;
  SetLastError(ERROR_SUCCESS);
  DWORD low = GetFileSize(handle_, &high);
  CheckIo(low != INVALID_FILE_SIZE || GetLastError() == ERROR_SUCCESS);
  return (uint64_t{high} << 32) | low;
}

void CheckedFile::Close() {
  HANDLE handle = handle_;
  // Cleared before the check, so that if CheckIo throws, the destructor does not close the same
  // handle again.
  handle_ = INVALID_HANDLE_VALUE;
  CheckIo(CloseHandle(handle));
}

// Module fields are little-endian whatever the machine.
uint8_t CheckedFile::ReadU8() {
  uint8_t byte;
  Read(&byte, 1);
  return byte;
}

uint16_t CheckedFile::ReadU16() {
  uint8_t b[2];
  Read(b, 2);
  return le::get16(b);
}

uint32_t CheckedFile::ReadU32() {
  uint8_t b[4];
  Read(b, 4);
  return le::get32(b);
}
