// What the ACE routines report. The numbers are the extraction library's result
// codes, so the entry points hand them on unchanged.
#pragma once

namespace ace {

enum Status : int {
  kOk = 0,
  kNoMemory = 1,
  kRefused = 2,      // encrypted, unknown method or version, unsafe name
  kNotFound = 3,     // no file, or no ACE archive in it
  kDiskFull = 4,
  kOpenFailed = 5,
  kReadFailed = 6,   // read error, truncated archive, missing volume
  kWriteFailed = 7,
  kBadParams = 8,
  kCorrupt = 9,      // a header or data CRC does not match, or a damaged stream
  kOther = 10,
  kCancelled = 255,
  kEnd = -1,         // no more entries (never a result of the entry points)
};

}  // namespace ace
