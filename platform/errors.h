// The failures that end an event handler and reach the toolkit's default
// handler, which shows what() in an error box.
#pragma once

#include <exception>
#include <string>
#include <utility>

// The base of the program's own failures: a text and nothing else. It stands
// in for std::runtime_error, which would bring libstdc++'s copy-on-write
// string and stdexcept machinery into the 32-bit installer, a good part of
// its size budget.
class Error : public std::exception {
 public:
  explicit Error(std::string message) : message_(std::move(message)) {}
  const char* what() const noexcept override { return message_.c_str(); }

 private:
  std::string message_;
};

// A failed file operation. The number is the system's error code, or 100 for a
// read that delivered fewer bytes than asked and 101 for a short write.
class IoError : public Error {
 public:
  static constexpr int kShortRead = 100;
  static constexpr int kShortWrite = 101;

  explicit IoError(int code);
  int code() const { return code_; }

  // The text shown for an error number: "File not found", "I/O error 87", ...
  static std::string TextFor(int code);

 private:
  int code_;
};

class OutOfMemoryError : public Error {
 public:
  OutOfMemoryError();
};

// Raises the IoError for the system's last error, after a failed call.
[[noreturn]] void RaiseLastIoError();

// Raises the IoError for the system's last error unless `succeeded`.
inline void CheckIo(bool succeeded) {
  if (!succeeded) RaiseLastIoError();
}
