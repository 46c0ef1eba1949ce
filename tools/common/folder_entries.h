// Files and folders on disk as archive entries: their stored names (relative,
// backslashes, Windows-1250, only names Windows accepts), DOS times and
// attributes, and the order that packs them best. The files' bytes are left
// on disk: the writer reads them as it packs them.
#pragma once

#include <filesystem>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "ace/encode/archive_writer.h"

namespace pack {

class PackError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The longest stored name Windows can still create below a drive's root.
inline constexpr size_t kMaxWindowsName = 255;

std::string LowerCase(std::string s);

// Whether `name` can be one component of a path on Windows: not empty, no
// characters Windows refuses, no trailing space or dot, no device name.
bool IsPortableName(const std::string& name);

// `relative` as the archive stores it; throws PackError for a name Windows
// cannot use, one the code page cannot hold, or one longer than `maxLength`.
std::string StoredName(const std::filesystem::path& relative, size_t maxLength);

// Adds everything below `folder`, named `prefix` (may be empty) and the path
// below; anything but files and folders is skipped with a warning.
void AddFolderContents(const std::filesystem::path& folder, const std::filesystem::path& prefix, size_t maxName,
                       std::vector<ace::ArchiveEntry>& entries, std::vector<std::string>& warnings);

// The entries for paths a user names: a file by its own name, a folder by its
// name and everything below it, a folder written "DIR/" or "DIR/." only with
// what lies below it. Sorted in pack order.
std::vector<ace::ArchiveEntry> ListEntries(const std::vector<std::filesystem::path>& paths, size_t maxName,
                                      std::vector<std::string>& warnings);

// Lower-case name -> index; throws PackError when two names differ only in letter case.
std::map<std::string, size_t> IndexByName(const std::vector<ace::ArchiveEntry>& entries);

// Folders before files; files grouped by kind (extension), which packs
// better, then by name; the same folder always gives the same order.
bool PackOrder(const ace::ArchiveEntry& a, const ace::ArchiveEntry& b);

}  // namespace pack
