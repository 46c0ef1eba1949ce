/*
 * Turns a game folder on disk into the sorted list of entries to archive. ReadGameFolder walks the
 * tree and gives each file or folder a stored name, attributes and DOS time, while contents stay
 * on disk until Load is asked for them. Files already in the samples folder go to a SampleStore
 * first, then the modules in kRepairedModules are stripped through the same store, and the files
 * it holds join the list. Sorting comes last, because the name index refers to positions in the
 * unsorted list.
 */
#include "pack/game_folder.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <ctime>
#include <fstream>
#include <iterator>
#include <map>

#include "pack/cp1250.h"
#include "pack/sample_strip.h"

#if defined(_WIN32)
#include <windows.h>
#endif

namespace pack {

// Each path starts with a backslash, which ReadGameFolder steps over before its lookup; letter
// case does not matter there.
const char* const kRepairedModules[10] = {
    "\\Musics\\Menu.it",          "\\Musics\\intro.it",          "\\Themes\\egypt\\music_1.it",
    "\\Themes\\egypt\\music_2.it", "\\Themes\\city\\music_1.it",   "\\Themes\\city\\music_2.it",
    "\\Themes\\indian\\music_1.it", "\\Themes\\indian\\music_2.it", "\\Themes\\space\\music_1.it",
    "\\Themes\\space\\music_2.it",
};

namespace {

namespace fs = std::filesystem;

std::string Lower(std::string s) {
  // The cast matters for accented letters: their Windows-1250 bytes are negative where char is
  // signed, and tolower is undefined for such values.
  for (char& c : s) c = char(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// A path component as the archive stores it: Windows-1250, as the target
// systems name files. Windows hands the tool its own code page already.
std::string StoredComponent(const fs::path& component) {
  const std::string raw = component.string();
#if defined(_WIN32)
  return raw;
#else
  const std::string stored = Cp1250FromUtf8(raw);
  // The converter puts '?' for what it cannot express, so a changed count means a lost character.
  // A '?' already in the name counts on both sides and does not trigger this error.
  if (std::count(stored.begin(), stored.end(), '?') != std::count(raw.begin(), raw.end(), '?'))
    throw PackError("name has characters Windows-1250 cannot hold: " + raw);
  return stored;
#endif
}

std::string StoredName(const fs::path& relative) {
  std::string name;
  for (const fs::path& part : relative) {
    const std::string stored = StoredComponent(part);
    if (!IsPortableName(stored)) throw PackError("name Windows cannot use: " + relative.string());
    if (!name.empty()) name += '\\';
    name += stored;
  }
  // The limit applies to the whole joined path in stored bytes, so off Windows a letter such as á
  // counts once, not as its two UTF-8 bytes.
  if (name.size() > kMaxStoredName)
    throw PackError("name longer than " + std::to_string(kMaxStoredName) + " characters: " + relative.string());
  return name;
}

// DOS date and time (local time, two-second steps), as the archive stores it.
uint32_t DosTime(fs::file_time_type when) {
  // The file clock has its own epoch and precision, so the time is moved to the system clock and
  // its duration before to_time_t can take it.
  const auto system = std::chrono::file_clock::to_sys(when);
  const std::time_t t = std::chrono::system_clock::to_time_t(
      std::chrono::time_point_cast<std::chrono::system_clock::duration>(system));
  std::tm local{};
#if defined(_WIN32)
  localtime_s(&local, &t);
#else
  localtime_r(&t, &local);
#endif
  // tm_year counts from 1900, and a year before 80 would go negative in the packed field. Below,
  // the time 05:06:08 packs to 5 << 11 | 6 << 5 | 4 = 0x28C4.
  if (local.tm_year < 80) return (1u << 21) | (1u << 16);  // 1980-01-01, the earliest DOS date
  return uint32_t(local.tm_year - 80) << 25 | uint32_t(local.tm_mon + 1) << 21 | uint32_t(local.tm_mday) << 16 |
         uint32_t(local.tm_hour) << 11 | uint32_t(local.tm_min) << 5 | uint32_t(local.tm_sec / 2);
}

uint32_t Attributes(const fs::path& path, bool folder) {
#if defined(_WIN32)
  const DWORD a = GetFileAttributesA(path.string().c_str());
  if (a != INVALID_FILE_ATTRIBUTES)
    return a & (FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_DIRECTORY |
                FILE_ATTRIBUTE_ARCHIVE);
#endif
  // Reached on other systems, and on Windows when the attributes could not be read. Only the
  // owner's write permission decides whether a file is read-only.
  if (folder) return kAttrDirectory;
  std::error_code error;
  const fs::perms p = fs::status(path, error).permissions();
  return kAttrArchive | ((p & fs::perms::owner_write) == fs::perms::none ? kAttrReadOnly : 0);
}

Bytes ReadAll(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in.is_open()) throw PackError("cannot open " + path.string());
  Bytes data(std::istreambuf_iterator<char>(in), {});
  if (in.bad()) throw PackError("cannot read " + path.string());
  return data;
}

// The entry's content in memory, for the files the packager changes or reads.
const Bytes& Load(ArchiveEntry& e) {
  // An empty source means that data already holds the content. Clearing it after the read makes a
  // second call return the bytes in memory, including any changes made since.
  if (!e.source.empty()) {
    e.data = ReadAll(e.source);
    e.source.clear();
  }
  return e.data;
}

// Folders before files; files grouped by kind (extension), which packs
// better, then by name; the same folder always gives the same order.
bool PackOrder(const ArchiveEntry& a, const ArchiveEntry& b) {
  if (a.isFolder != b.isFolder) return a.isFolder;
  auto extension = [](const std::string& name) {
    const size_t dot = name.rfind('.'), slash = name.rfind('\\');
    // A dot counts only after the last backslash, so "maps.v2\readme" has no extension and sorts
    // ahead of files that have one.
    return dot == std::string::npos || (slash != std::string::npos && dot < slash) ? std::string() : Lower(name.substr(dot));
  };
  if (!a.isFolder) {
    const std::string ea = extension(a.name), eb = extension(b.name);
    if (ea != eb) return ea < eb;
  }
  const std::string la = Lower(a.name), lb = Lower(b.name);
  // The exact bytes break a tie between names that differ only in case, which keeps the order
  // independent of how the folder was walked.
  return la != lb ? la < lb : a.name < b.name;
}

}  // namespace

Bytes ReadStub(const fs::path& path) {
  const Bytes stub = ReadAll(path);
  // A shorter stub is refused like a longer one, as either would move the archive away from
  // kPayloadOffset.
  if (stub.size() != kPayloadOffset)
    throw PackError("the stub " + path.string() + " is " + std::to_string(stub.size()) +
                    " bytes; the installer expects exactly " + std::to_string(kPayloadOffset) +
                    " bytes before the archive");
  return stub;
}

GameFolder ReadGameFolder(const fs::path& root) {
  std::error_code error;
  if (!fs::is_directory(root, error)) throw PackError("no such folder: " + root.string());

  GameFolder game;
  fs::recursive_directory_iterator walk(root, error);
  if (error) throw PackError("cannot read folder " + root.string() + ": " + error.message());
  for (const fs::directory_entry& found : walk) {
    const bool folder = found.is_directory(error);
    if (!folder && !found.is_regular_file(error)) {
      game.warnings.push_back("skipped (not a file or folder): " + found.path().string());
      continue;
    }
    ArchiveEntry e;
    e.name = StoredName(fs::relative(found.path(), root));
    e.isFolder = folder;
    e.attributes = Attributes(found.path(), folder);
    e.dosTime = DosTime(found.last_write_time(error));
    if (!folder) {
      e.source = found.path();
      e.size = found.file_size(error);
      if (error) throw PackError("cannot read " + found.path().string() + ": " + error.message());
    }
    game.entries.push_back(std::move(e));
  }

  // Holds indexes, not pointers, because entries are still appended below and the vector may move.
  // They hold good until the final sort.
  std::map<std::string, size_t> byName;  // lower-case name -> entry
  for (size_t i = 0; i < game.entries.size(); ++i) {
    // A case-sensitive disk can hold both "Menu.it" and "menu.it", which would be one file on
    // Windows.
    if (!byName.emplace(Lower(game.entries[i].name), i).second)
      throw PackError("two names differ only in letter case: " + game.entries[i].name);
  }

  // The samples folder, and the files it already holds.
  SampleStore store;
  std::string samples = kSamplesFolder;
  if (auto found = byName.find(Lower(samples)); found != byName.end()) {
    if (!game.entries[found->second].isFolder) throw PackError(samples + " is a file, not a folder");
    // The folder keeps the spelling it has on disk, and the new sample files are named under that
    // spelling.
    samples = game.entries[found->second].name;
    for (ArchiveEntry& e : game.entries)
      if (!e.isFolder && Lower(e.name).rfind(Lower(samples) + "\\", 0) == 0)
        store.AddExisting(e.name.substr(samples.size() + 1), Load(e));
  } else {
    ArchiveEntry folder;
    folder.name = samples;
    folder.isFolder = true;
    folder.attributes = kAttrDirectory;
    game.entries.push_back(folder);
  }

  uint32_t newestModule = 0;
  for (const char* module : kRepairedModules) {
    auto found = byName.find(Lower(module + 1));
    if (found == byName.end() || game.entries[found->second].isFolder)
      throw PackError(std::string("module missing from the game folder: ") + (module + 1));
    ArchiveEntry& e = game.entries[found->second];
    try {
      // Load has cleared the source, so the stripped bytes replace the content and the file on
      // disk is not read again.
      e.data = store.Strip(Load(e), e.name);
    } catch (const StripError& failure) {
      throw PackError(failure.what());
    }
    newestModule = std::max(newestModule, e.dosTime);
  }
  for (const SampleFile& file : store.Files()) {
    ArchiveEntry e;
    e.name = samples + "\\" + file.name;
    // Sample files have no time of their own. Taking the newest module's time instead of the clock
    // gives the same result each time the folder is unchanged.
    e.dosTime = newestModule;
    e.data = file.data;
    game.entries.push_back(std::move(e));
  }
  game.samplesStored = store.Files().size();
  game.warnings.insert(game.warnings.end(), store.Warnings().begin(), store.Warnings().end());
  // Folders after their parents: a folder's name sorts after its parent's.
  std::stable_sort(game.entries.begin(), game.entries.end(), PackOrder);
  return game;
}

}  // namespace pack
