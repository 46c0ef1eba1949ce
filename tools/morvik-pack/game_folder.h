// Turns a game folder into the entries of its installer archive: every folder
// and file below it, the ten music modules with their samples stripped into
// the Samples folder.
#pragma once

#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "ace/encode/archive_writer.h"
#include "contract/installer.h"
#include "tools/common/folder_entries.h"

namespace pack {

inline constexpr char kSamplesFolder[] = "Samples";
// Longest stored name we accept: the installer's folder and the name must
// still fit a Windows path.
inline constexpr size_t kMaxStoredName = 200;

struct GameFolder {
  std::vector<ace::ArchiveEntry> entries;  // folders first, then files, in a fixed order
  size_t samplesStored = 0;           // sample files the stripping added
  std::vector<std::string> warnings;
};

// The installer stub; throws PackError unless it is exactly contract::kPayloadOffset bytes.
ace::Bytes ReadStub(const std::filesystem::path& path);

// Throws PackError with a message for the user: a missing folder or module,
// an unreadable file, a name too long or not storable for Windows.
GameFolder ReadGameFolder(const std::filesystem::path& folder);

}  // namespace pack
