#include "links/paths.h"

namespace {
// Index just past the last '\' or ':'; 0 when there is none. The texts are
// single-byte (Windows-1250), so every byte is a whole character.
std::size_t FileStart(std::string_view path) {
  const std::size_t last = path.find_last_of("\\:");
  return last == std::string_view::npos ? 0 : last + 1;
}
}  // namespace

std::string FolderPart(std::string_view path) { return std::string(path.substr(0, FileStart(path))); }

std::string FilePart(std::string_view path) { return std::string(path.substr(FileStart(path))); }
