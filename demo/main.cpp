// morvik-demo FOLDER: writes the demo game's data files (modules, read-me) into FOLDER.
#include <cstdio>
#include <filesystem>
#include <fstream>

#include "demo/demo_game.h"

int main(int argc, char** argv) {
  // A leading dash is refused, so a mistyped option does not become a folder name.
  if (argc != 2 || argv[1][0] == '-') {
    std::fprintf(stderr, "usage: morvik-demo FOLDER\n");
    return 2;
  }
  namespace fs = std::filesystem;
  const fs::path root = argv[1];
  for (const pack::DemoFile& file : pack::DemoGameFiles()) {
    const fs::path path = root / file.path;
    std::error_code error;
    fs::create_directories(path.parent_path(), error);
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(file.data.data()), std::streamsize(file.data.size()));
    // This one test covers a failed open, write or flush, since the stream stays in its failed
    // state; it also catches a folder that could not be created.
    if (!out.flush()) {
      std::fprintf(stderr, "morvik-demo: cannot write %s\n", path.string().c_str());
      return 1;
    }
  }
  return 0;
}
