// The demo game: the data files of a small stand-in for Morvik (ten music
// modules, the read-me) that the built-in default payload is made from. The
// game's three programs are built from demo/programs/ and added by scripts/package.
#pragma once

#include <string>
#include <vector>

#include "ace/encode/bytes.h"

namespace pack {

struct DemoFile {
  std::string path;  // relative, '/' between folders, letter case as shipped
  ace::Bytes data;
};

// The ten modules (several samples shared between them) and olvassel.txt.
std::vector<DemoFile> DemoGameFiles();

}  // namespace pack
