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

// Why an entry or the archive could not be read, finer than its Status, which
// stays the result code: a tool tells its user the cause, the installer needs
// only the code.
enum class Cause : unsigned char {
  kNone,
  kEncrypted,       // kRefused: the entry needs a password
  kUnreadCoder,     // kCorrupt: the sound coder, whose layout is not known, or
                    // the picture coder, whose layout is only believed
  kUnknownMethod,   // kRefused or kCorrupt: a compression type or EXE_MODE not known
  kUnsafeName,      // kRefused: the name leads outside the destination
  kDamaged,         // kCorrupt: a CRC or the stream does not check out
  kDamagedHeader,   // kCorrupt: a header does not check out; the reader goes on
                    // at the next one that does (ArchiveReader::next)
  kCut,             // kReadFailed: the archive ends inside a header or an entry
  kMissingVolume,   // kReadFailed: the volume an entry goes on in is not there
};

}  // namespace ace
