/*
 * Turns system error numbers into exceptions carrying readable text, with the number kept in
 * IoError for callers.
 */
#include "platform/errors.h"

#include "platform/win32.h"

// TextFor is static, so it can run before the base class exists.
IoError::IoError(int code) : Error(TextFor(code)), code_(code) {}

std::string IoError::TextFor(int code) {
  switch (code) {
    case 2: return "File not found";
    case 3: return "Invalid filename";
    case 4: return "Too many open files";
    case 5: return "File access denied";
    case kShortRead: return "Read beyond end of file";
    case kShortWrite: return "Disk full";
    default: return "I/O error " + std::to_string(code);
  }
}

OutOfMemoryError::OutOfMemoryError() : Error("Out of memory") {}

void RaiseLastIoError() {
  throw IoError(static_cast<int>(GetLastError()));
}
