// Loading a dynamic library and binding its exports, served over dlopen. The
// path is a program path, as for the file calls.
#pragma once

#include "platform/posix/win32_base.h"

using FARPROC = void (*)();

HMODULE LoadLibraryA(LPCSTR fileName);
FARPROC GetProcAddress(HMODULE module, LPCSTR procName);
BOOL FreeLibrary(HMODULE module);
