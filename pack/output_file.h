// An output file written under a temporary name beside its final one and
// renamed only when complete: a failure never leaves a partial file under the
// name the user asked for.
#pragma once

#include <filesystem>
#include <fstream>
#include <functional>

namespace pack {

class OutputFile {
 public:
  explicit OutputFile(const std::filesystem::path& path);
  ~OutputFile();
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;

  std::ofstream& Stream() { return stream_; }
  // Closes the file, hands it to `check` (which throws to refuse it), and
  // gives it its final name; throws ArchiveError on failure.
  void Commit(const std::function<void(const std::filesystem::path& written)>& check = {});

 private:
  std::filesystem::path path_, temporary_;
  std::ofstream stream_;
  bool committed_ = false;
};

}  // namespace pack
