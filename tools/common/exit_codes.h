// Every exit code of the two tools, each with its cause. pkr's list, test and
// extract end with one code per cause, as unrar and 7-Zip do; pkr create ends
// with kExitOther and morvik-pack with kExitPackFailed for every failure of
// their input or output; both say which in their message.
#pragma once

namespace pack {

enum Exit : int {
  kExitOk = 0,
  kExitMemory = 1,
  kExitPackFailed = 1,     // morvik-pack: its input or output failed
  kExitUsage = 2,          // a command line the tool cannot take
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
  kExitInternalFault = 70, // the writer's own fault (sysexits' EX_SOFTWARE): nothing is kept
  kExitInterrupted = 255,
};

// A tool stopped by the user (Ctrl-C, Ctrl-Break, a closed console) on
// Windows: Windows' own code for Ctrl-C (STATUS_CONTROL_C_EXIT). Elsewhere
// the signal itself ends the tool.
inline constexpr int kExitStopped = int(0xC000013Au);

}  // namespace pack
