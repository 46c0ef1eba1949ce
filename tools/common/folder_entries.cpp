#include "tools/common/folder_entries.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "tools/common/cp1250.h"
#include "platform/windows_names.h"

#if defined(_WIN32)
#include <windows.h>
#elif defined(__linux__)
#include <sys/xattr.h>
#endif

namespace pack {
namespace {

namespace fs = std::filesystem;

// A path component as the archive stores it: Windows-1250, as the target
// systems name files. Both builds take the name from the path in UTF-8: on
// Windows the narrow form would be the ANSI code page, or lose letters.
std::string StoredComponent(const fs::path& component) {
  const std::u8string utf8 = component.u8string();
  const std::string raw(utf8.begin(), utf8.end());
  const std::string stored = Cp1250FromUtf8(raw);
  if (std::count(stored.begin(), stored.end(), '?') != std::count(raw.begin(), raw.end(), '?'))
    throw PackError("name has characters Windows-1250 cannot hold: " + raw);
  return stored;
}

// DOS date and time (local time, two-second steps), as the archive stores it.
uint32_t DosTime(fs::file_time_type when) {
  const auto system = std::chrono::file_clock::to_sys(when);
  const std::time_t t = std::chrono::system_clock::to_time_t(
      std::chrono::time_point_cast<std::chrono::system_clock::duration>(system));
  std::tm local{};
#if defined(_WIN32)
  localtime_s(&local, &t);
#else
  localtime_r(&t, &local);
#endif
  if (local.tm_year < 80) return (1u << 21) | (1u << 16);  // 1980-01-01, the earliest DOS date
  return uint32_t(local.tm_year - 80) << 25 | uint32_t(local.tm_mon + 1) << 21 | uint32_t(local.tm_mday) << 16 |
         uint32_t(local.tm_hour) << 11 | uint32_t(local.tm_min) << 5 | uint32_t(local.tm_sec / 2);
}

#if !defined(_WIN32)
// Hidden and system as Windows programs on this system (wine, Samba) see
// them, so that both builds store the same: a name that starts with a dot is
// hidden, and the user.DOSATTRIB extended attribute they keep begins with the
// attribute word in hex ("0x22").
uint32_t HiddenAndSystem(const fs::path& path) {
  uint32_t a = path.filename().string().starts_with('.') ? ace::kAttrHidden : 0;
#if defined(__linux__)
  char text[256] = {};
  const ssize_t length = getxattr(path.c_str(), "user.DOSATTRIB", text, sizeof text - 1);
  if (length > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X'))
    a |= uint32_t(std::strtoul(text + 2, nullptr, 16)) & (ace::kAttrHidden | ace::kAttrSystem);
#endif
  return a;
}
#endif

uint32_t Attributes(const fs::path& path, bool folder) {
#if defined(_WIN32)
  // Read-only on a folder only tells Explorer the folder is customized; it
  // protects nothing below it, and a folder is stored without it, as natively.
  const DWORD kept = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_ARCHIVE |
                     (folder ? 0 : FILE_ATTRIBUTE_READONLY);
  const DWORD a = GetFileAttributesW(path.c_str());
  if (a != INVALID_FILE_ATTRIBUTES) return a & kept;
  const uint32_t shown = 0;
#else
  const uint32_t shown = HiddenAndSystem(path);
#endif
  if (folder) return ace::kAttrDirectory | shown;
  std::error_code error;
  const fs::perms p = fs::status(path, error).permissions();
  return ace::kAttrArchive | shown | ((p & fs::perms::owner_write) == fs::perms::none ? ace::kAttrReadOnly : 0);
}

// The entry of a file or folder found on disk; false for anything else.
bool Describe(const fs::directory_entry& found, const fs::path& name, size_t maxName, ace::ArchiveEntry& e) {
  std::error_code error;
  e.is_folder = found.is_directory(error);
  if (!e.is_folder && !found.is_regular_file(error)) return false;
  e.name = StoredName(name, maxName);
  e.attributes = Attributes(found.path(), e.is_folder);
  std::error_code noTime;
  const fs::file_time_type modified = found.last_write_time(noTime);
  e.dos_time = DosTime(modified);
  if (!e.is_folder) {
    e.source = found.path();
    if (!noTime) e.modified = modified;
    e.source_size = found.file_size(error);
    if (error) throw PackError("cannot read " + found.path().string() + ": " + error.message());
  }
  return true;
}

}  // namespace

bool IsPortableName(const std::string& name) {
  if (name.empty() || name == "." || name == "..") return false;
  if (name.back() == ' ' || name.back() == '.') return false;
  for (unsigned char c : name)
    if (c < 0x20 || std::strchr("\\/:*?\"<>|", c)) return false;
  return !winnames::IsDeviceName(name);
}

std::string LowerCase(std::string s) {
  for (char& c : s) c = char(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

std::string StoredName(const fs::path& relative, size_t maxLength) {
  std::string name;
  for (const fs::path& part : relative) {
    const std::string stored = StoredComponent(part);
    if (!IsPortableName(stored)) throw PackError("name Windows cannot use: " + relative.string());
    if (!name.empty()) name += '\\';
    name += stored;
  }
  if (name.size() > maxLength)
    throw PackError("name longer than " + std::to_string(maxLength) + " characters: " + relative.string());
  return name;
}

void AddFolderContents(const fs::path& folder, const fs::path& prefix, size_t maxName, std::vector<ace::ArchiveEntry>& entries,
                       std::vector<std::string>& warnings) {
  std::error_code error;
  fs::recursive_directory_iterator walk(folder, error);
  for (; !error && walk != fs::recursive_directory_iterator(); walk.increment(error)) {
    // The walk does not enter a linked folder; storing it as an empty one
    // would lose what it holds without a word.
    if (walk->is_symlink(error) && walk->is_directory(error)) {
      warnings.push_back("skipped (link to a folder): " + walk->path().string());
      continue;
    }
    // Lexically: the name is where the walk found the file, not where a link leads.
    ace::ArchiveEntry e;
    if (Describe(*walk, prefix / walk->path().lexically_relative(folder), maxName, e)) entries.push_back(std::move(e));
    else warnings.push_back("skipped (not a file or folder): " + walk->path().string());
  }
  if (error) throw PackError("cannot read folder " + folder.string() + ": " + error.message());
}

std::vector<ace::ArchiveEntry> ListEntries(const std::vector<fs::path>& paths, size_t maxName, std::vector<std::string>& warnings) {
  std::vector<ace::ArchiveEntry> entries;
  for (const fs::path& path : paths) {
    std::error_code error;
    const fs::directory_entry found(path, error);
    if (error || !found.exists(error)) throw PackError("no such file or folder: " + path.string());
    const fs::path name = path.lexically_normal().filename();
    if (found.is_directory(error) && (name.empty() || name == ".")) {
      AddFolderContents(path, {}, maxName, entries, warnings);
      continue;
    }
    ace::ArchiveEntry e;
    if (!Describe(found, name, maxName, e)) throw PackError("not a file or folder: " + path.string());
    entries.push_back(std::move(e));
    if (entries.back().is_folder) AddFolderContents(path, name, maxName, entries, warnings);
  }
  IndexByName(entries);
  std::stable_sort(entries.begin(), entries.end(), PackOrder);
  return entries;
}

std::map<std::string, size_t> IndexByName(const std::vector<ace::ArchiveEntry>& entries) {
  std::map<std::string, size_t> byName;
  for (size_t i = 0; i < entries.size(); ++i) {
    if (!byName.emplace(LowerCase(entries[i].name), i).second)
      throw PackError("two entries named alike (names differ only in letter case, or given twice): " + entries[i].name);
  }
  return byName;
}

bool PackOrder(const ace::ArchiveEntry& a, const ace::ArchiveEntry& b) {
  if (a.is_folder != b.is_folder) return a.is_folder;
  auto extension = [](const std::string& name) {
    const size_t dot = name.rfind('.'), slash = name.rfind('\\');
    return dot == std::string::npos || (slash != std::string::npos && dot < slash) ? std::string()
                                                                                  : LowerCase(name.substr(dot));
  };
  if (!a.is_folder) {
    const std::string ea = extension(a.name), eb = extension(b.name);
    if (ea != eb) return ea < eb;
  }
  const std::string la = LowerCase(a.name), lb = LowerCase(b.name);
  return la != lb ? la < lb : a.name < b.name;
}

}  // namespace pack
