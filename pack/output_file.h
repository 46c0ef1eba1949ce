// An output file written under a temporary name beside its final one and
// renamed only when complete: a failure never leaves a partial file under the
// name the user asked for.
#pragma once

#include <filesystem>
#include <fstream>

namespace pack {

class OutputFile {
 public:
  explicit OutputFile(const std::filesystem::path& path);
  ~OutputFile();
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;

  std::ofstream& Stream() { return stream_; }
  // Closes the file and gives it its final name; throws ArchiveError on failure.
  void Commit();

 private:
  std::filesystem::path path_, temporary_;
  std::ofstream stream_;
  bool committed_ = false;
};

}  // namespace pack
