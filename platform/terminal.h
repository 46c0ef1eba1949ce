// Whether a standard stream is the user's terminal (on Windows, a console):
// progress is drawn and questions are asked only there, never into a pipe,
// a file or the NUL device.
#pragma once

#include <cstdio>
#include <cstdlib>

#if defined(_WIN32)
#include <io.h>
#include <windows.h>
#else
#include <unistd.h>
#endif

namespace platform {

inline bool is_terminal(std::FILE* stream) {
#if defined(_WIN32)
  // _isatty also takes NUL, a character device; only a console has a mode.
  DWORD mode;
  return GetConsoleMode(reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(stream))), &mode) != 0;
#else
  return isatty(fileno(stream)) != 0;
#endif
}

// The tool prints UTF-8, as everywhere else; on Windows the console is told
// so until the tool ends (the setting outlives the tool otherwise).
inline void print_utf8() {
#if defined(_WIN32)
  static const UINT previous = GetConsoleOutputCP();
  if (previous == 0 || previous == CP_UTF8 || !SetConsoleOutputCP(CP_UTF8)) return;
  std::atexit([] { SetConsoleOutputCP(previous); });
#endif
}

}  // namespace platform
