// `pkr create`: a solid archive of any files and folders, written under a
// temporary name and renamed only when complete.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "ace/encode/archive_writer.h"
#include "tools/common/output_file.h"

namespace pack {

struct Created {
  size_t entries = 0;
  uint64_t original = 0, packed = 0;
};

// Packs `paths` (see ListEntries) into `archive`. Throws PackError or
// ArchiveError with a message for the user: a name that cannot be stored, a
// file of 4 GiB or more, an unreadable file or one that changed while
// packed, a full disk, an archive inside what it packs, an output name taken
// (see Existing). On any failure nothing is left under `archive`'s name.
Created CreateArchive(const std::filesystem::path& archive, const std::vector<std::filesystem::path>& paths,
                      const ace::ArchiveOptions& options, Existing existing, std::vector<std::string>& warnings);

}  // namespace pack
