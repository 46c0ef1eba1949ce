/*
 * Collects output in a randomly numbered temporary file until Commit closes it and renames it to
 * the final path. While committed_ is false, also after a Commit that threw, the destructor
 * deletes the temporary file.
 */
#include "pack/output_file.h"

#include <cerrno>
#include <cstring>
#include <random>

#include "pack/ace/archive_writer.h"

namespace pack {
namespace {

namespace fs = std::filesystem;

fs::path TemporaryBeside(const fs::path& path) {
  std::random_device random;
  fs::path name = path;
  name += ".part" + std::to_string(random() % 1000000);
  return name;
}

}  // namespace

OutputFile::OutputFile(const fs::path& path) : path_(path), temporary_(TemporaryBeside(path)) {
  std::error_code error;
  if (fs::is_directory(path, error)) throw ArchiveError("the output is a folder: " + path.string());
  errno = 0;
  stream_.open(temporary_, std::ios::binary | std::ios::out | std::ios::trunc);
  if (!stream_.is_open())
    throw ArchiveError("cannot create " + temporary_.string() + (errno ? std::string(": ") + std::strerror(errno) : ""));
}

OutputFile::~OutputFile() {
  if (committed_) return;
  // Closed first, since Windows does not normally delete a file that is still open.
  stream_.close();
  std::error_code ignored;
  fs::remove(temporary_, ignored);
}

void OutputFile::Commit() {
  errno = 0;
  stream_.close();
  // The fail state persists, so this also catches writes that failed before the close.
  if (stream_.fail()) {
    if (errno == ENOSPC) throw ArchiveError("the disk is full: cannot write " + path_.string());
    throw ArchiveError("cannot write " + path_.string());
  }
  std::error_code error;
  // Both names are in one folder, so nothing has to be copied between disks.
  fs::rename(temporary_, path_, error);
  if (error) throw ArchiveError("cannot name the output " + path_.string() + ": " + error.message());
  committed_ = true;
}

}  // namespace pack
