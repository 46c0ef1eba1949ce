#include "tools/pkr/create.h"

#include <algorithm>

#include "tools/common/folder_entries.h"
#include "tools/common/output_file.h"
#include "tools/common/read_back.h"

namespace pack {
namespace {

namespace fs = std::filesystem;

// `path` with links resolved where it exists, and on Windows without the
// \\?\ prefix, so that both forms of a path compare equal. The C++ library
// cannot resolve a UNC path's server (\\server alone is no file): such a path
// is only made absolute and normal.
fs::path Resolved(fs::path path) {
#if defined(_WIN32)
  const std::wstring& text = path.native();
  if (text.starts_with(LR"(\\?\UNC\)")) path = LR"(\\)" + text.substr(8);
  else if (text.starts_with(LR"(\\?\)")) path = text.substr(4);
#endif
  std::error_code error;
  const fs::path resolved = fs::weakly_canonical(path, error);
  return error ? fs::absolute(path).lexically_normal() : resolved;
}

// Refuses an archive that would land inside a folder it packs, or on a file it packs.
void CheckOutsideInputs(const fs::path& archive, const std::vector<fs::path>& inputs) {
  const fs::path out = Resolved(archive);
  for (const fs::path& input : inputs) {
    const fs::path in = Resolved(input);
    auto inEnd = in.end();
    if (inEnd != in.begin() && std::prev(inEnd)->empty()) --inEnd;  // "DIR/" ends in an empty part
    if (std::mismatch(in.begin(), inEnd, out.begin(), out.end()).first == inEnd)
      throw PackError("the archive " + archive.string() + " would be inside what it packs: " + input.string());
  }
}

}  // namespace

Created CreateArchive(const fs::path& archive, const std::vector<fs::path>& paths, const ace::ArchiveOptions& options,
                      Existing existing, std::vector<std::string>& warnings) {
  const std::vector<ace::ArchiveEntry> entries = ListEntries(paths, kMaxWindowsName, warnings);
  CheckOutsideInputs(archive, paths);
  OutputFile file(archive, existing);
  ace::StreamOutput out(file.Stream(), archive.string());
  ace::ArchiveOptions stoppable = options;
  stoppable.progress = [&](uint64_t done, uint64_t total) {
    ThrowIfStopped();
    if (options.progress) options.progress(done, total);
  };
  std::vector<ace::EntryReport> written;
  ace::write_archive(entries, out, stoppable, &written);
  file.Commit([&](const fs::path& temporary) { ReadBack(temporary, 0, written); });
  Created created{entries.size(), 0, out.written()};
  for (const ace::ArchiveEntry& e : entries) created.original += e.size();
  return created;
}

}  // namespace pack
