// The tools' last step before an archive takes its name: read it back through
// the extraction library's own reader and decoder, the ones the installer
// uses, and compare every entry with what the writer put in. An archive that
// does not come back exactly is a fault of the writer, never shipped.
#pragma once

#include <cstdint>
#include <filesystem>
#include <stdexcept>
#include <vector>

#include "ace/encode/archive_writer.h"

namespace pack {

// An archive the writer wrote does not read back.
class ReadBackError : public ace::InternalFault {
 public:
  using ace::InternalFault::InternalFault;
};

// Reads the archive that starts `start` bytes into `file` and checks it holds
// exactly `written`, in order: names, folders, sizes, and the CRC of every
// entry's decoded bytes. Throws ReadBackError at the first difference.
void ReadBack(const std::filesystem::path& file, uint64_t start, const std::vector<ace::EntryReport>& written);

}  // namespace pack
