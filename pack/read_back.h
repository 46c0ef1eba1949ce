// The tools' last step before an archive takes its name: read it back through
// the extraction library's own reader and decoder, the ones the installer
// uses, and compare every entry with what the writer put in. An archive that
// does not come back exactly is a fault of the writer, never shipped.
#pragma once

#include <cstdint>
#include <filesystem>
#include <stdexcept>
#include <vector>

#include "pack/ace/archive_writer.h"

namespace pack {

// The tools' exit code for it: EX_SOFTWARE of sysexits, "internal software error".
inline constexpr int kExitReadBackFault = 70;

// An archive the writer wrote does not read back: an internal fault, not the
// user's, said with the entry it concerns.
class ReadBackError : public ArchiveError {
 public:
  using ArchiveError::ArchiveError;
};

// Reads the archive that starts `start` bytes into `file` and checks it holds
// exactly `written`, in order: names, folders, sizes, and the CRC of every
// entry's decoded bytes. Throws ReadBackError at the first difference.
void ReadBack(const std::filesystem::path& file, uint64_t start, const std::vector<EntryReport>& written);

}  // namespace pack
