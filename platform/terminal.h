// Whether a standard stream is the user's terminal (on Windows, a console):
// progress is drawn and questions are asked only there, never into a pipe,
// a file or the NUL device.
#pragma once

#include <cstdio>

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

}  // namespace platform
