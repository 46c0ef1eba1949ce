// Command-line conventions of the platform a tool runs on.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#if defined(_WIN32)
#include <windows.h>
#include <shellapi.h>
#endif

namespace platform {

// --help or -h, and on Windows also /?, as its own programs take it
// (elsewhere /? could be a path).
inline bool asks_for_help(const std::string& arg) {
#if defined(_WIN32)
  if (arg == "/?") return true;
#endif
  return arg == "--help" || arg == "-h";
}

// The program's arguments in UTF-8. On Windows they are read again from the
// wide command line: argv holds them in the ANSI code page, which loses every
// letter outside it. Elsewhere they are taken as given.
inline std::vector<std::string> utf8_arguments(int argc, char** argv) {
#if defined(_WIN32)
  int count = 0;
  if (wchar_t** wide = CommandLineToArgvW(GetCommandLineW(), &count)) {
    std::vector<std::string> args;
    for (int i = 0; i < count; ++i) {
      const int size = WideCharToMultiByte(CP_UTF8, 0, wide[i], -1, nullptr, 0, nullptr, nullptr);
      std::string arg(size_t(size > 0 ? size - 1 : 0), '\0');
      WideCharToMultiByte(CP_UTF8, 0, wide[i], -1, arg.data(), size, nullptr, nullptr);
      args.push_back(arg);
    }
    LocalFree(wide);
    return args;
  }
#endif
  return std::vector<std::string>(argv, argv + argc);
}

// A path given as an argument (see utf8_arguments); elsewhere than on Windows
// its bytes, in whatever encoding the system's names have.
inline std::filesystem::path path_from_utf8(const std::string& arg) {
#if defined(_WIN32)
  return std::filesystem::path(std::u8string(arg.begin(), arg.end()));
#else
  return std::filesystem::path(arg);
#endif
}

}  // namespace platform
