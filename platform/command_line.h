// Command-line conventions of the platform a tool runs on.
#pragma once

#include <string>

namespace platform {

// --help or -h, and on Windows also /?, as its own programs take it
// (elsewhere /? could be a path).
inline bool asks_for_help(const std::string& arg) {
#if defined(_WIN32)
  if (arg == "/?") return true;
#endif
  return arg == "--help" || arg == "-h";
}

}  // namespace platform
