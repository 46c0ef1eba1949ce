/*
 * Turns a game folder into the entry list for the archive. ReadGameFolder lists the disk, hands
 * the files already in the samples folder to a SampleStore, passes each module through Strip, then
 * adds the store's files as new entries and sorts everything. Only samples and modules are loaded
 * into memory; other files keep their source path.
 */
#include "tools/morvik-pack/game_folder.h"

#include <algorithm>
#include <fstream>
#include <iterator>
#include <map>

#include "tools/morvik-pack/sample_strip.h"


namespace pack {


namespace {

namespace fs = std::filesystem;

ace::Bytes ReadAll(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in.is_open()) throw PackError("cannot open " + path.string());
  ace::Bytes data(std::istreambuf_iterator<char>(in), {});
  if (in.bad()) throw PackError("cannot read " + path.string());
  return data;
}

// The entry's content in memory, for the files the packager changes or reads.
const ace::Bytes& Load(ace::ArchiveEntry& e) {
  // A non-empty source means the content is still on disk. Clearing it makes data the only copy,
  // so a second call returns what is in memory, changes included, and does not read the file
  // again.
  if (!e.source.empty()) {
    e.data = ReadAll(e.source);
    e.source.clear();
  }
  return e.data;
}

}  // namespace

ace::Bytes ReadStub(const fs::path& path) {
  const ace::Bytes stub = ReadAll(path);
  if (stub.size() != contract::kPayloadOffset)
    throw PackError("the stub " + path.string() + " is " + std::to_string(stub.size()) +
                    " bytes; the installer expects exactly " + std::to_string(contract::kPayloadOffset) +
                    " bytes before the archive");
  return stub;
}

GameFolder ReadGameFolder(const fs::path& root) {
  std::error_code error;
  if (!fs::is_directory(root, error)) throw PackError("no such folder: " + root.string());

  GameFolder game;
  AddFolderContents(root, {}, kMaxStoredName, game.entries, game.warnings);
  // These indexes hold only while entries are appended at the end, so the sort has to wait until
  // the last lookup is done.
  const std::map<std::string, size_t> byName = IndexByName(game.entries);

  // The samples folder, and the files it already holds.
  SampleStore store;
  std::string samples = kSamplesFolder;
  if (auto found = byName.find(LowerCase(samples)); found != byName.end()) {
    if (!game.entries[found->second].is_folder) throw PackError(samples + " is a file, not a folder");
    // Takes the spelling found on disk, so that files added later share the folder's exact name.
    samples = game.entries[found->second].name;
    // The backslash added to the prefix keeps out a sibling folder whose name merely begins the
    // same way. These files enter the store before any module is stripped.
    for (ace::ArchiveEntry& e : game.entries)
      if (!e.is_folder && LowerCase(e.name).rfind(LowerCase(samples) + "\\", 0) == 0)
        store.AddExisting(e.name.substr(samples.size() + 1), Load(e));
  } else {
    ace::ArchiveEntry folder;
    folder.name = samples;
    folder.is_folder = true;
    folder.attributes = ace::kAttrDirectory;
    game.entries.push_back(folder);
  }

  uint32_t newestModule = 0;
  for (const char* module : contract::kRepairedModules) {
    // The lookup skips the first character of each listed name, since stored names are relative to
    // the root.
    auto found = byName.find(LowerCase(module + 1));
    if (found == byName.end() || game.entries[found->second].is_folder)
      throw PackError(std::string("module missing from the game folder: ") + (module + 1));
    ace::ArchiveEntry& e = game.entries[found->second];
    try {
      e.data = store.Strip(Load(e), e.name);
    } catch (const StripError& failure) {
      throw PackError(failure.what());
    }
    // DOS times hold the year in the highest bits and the seconds in the lowest, so the larger
    // number is the later time. The added sample files get this time instead of the clock's, so
    // packing the same folder again gives them the same one.
    newestModule = std::max(newestModule, e.dos_time);
  }
  for (const SampleFile& file : store.Files()) {
    ace::ArchiveEntry e;
    e.name = samples + "\\" + file.name;
    e.dos_time = newestModule;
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
