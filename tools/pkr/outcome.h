// What pkr tells its user when something fails, and the exit code it ends
// with: one message and one code per cause, as unrar and 7-Zip give them.
#pragma once

#include <cstdint>
#include <string>

#include "pkr/tool.h"

namespace pkrtool {

enum Exit : int {
  kExitOk = 0,
  kExitMemory = 1,
  kExitUsage = 2,
  kExitNotFound = 3,       // no such archive, or no ACE archive in the file
  kExitDiskFull = 4,
  kExitCreate = 5,         // a file or folder could not be created
  kExitRead = 6,           // a read error
  kExitWrite = 7,
  kExitDamaged = 9,        // a CRC error
  kExitOther = 10,
  kExitEncrypted = 11,
  kExitUnreadCoder = 12,   // the sound or picture coder
  kExitUnknownMethod = 13,
  kExitUnsafeName = 14,
  kExitCut = 15,
  kExitMissingVolume = 16,
  kExitExists = 17,        // an existing file was kept: the user did not say to replace it
  kExitNoMatch = 18,       // no entry matched the names given
  kExitInterrupted = 255,
};

struct Outcome {
  int exit;
  std::string message;
};

// The message and exit code for a library result with its failure (the
// failure counts only when it stands for that result). `archive` names the
// first volume; `extract_version` is the archive's (0 when not known).
Outcome explain(int32_t result, const pkr::Failure& failure, const std::string& archive, unsigned extract_version);

}  // namespace pkrtool
