// The Windows interfaces the installer's units use. On Windows these are the
// system's own; elsewhere (native tools and tests) a small layer of ours serves
// the same names over POSIX.
#pragma once

#if defined(_WIN32)
#include <windows.h>
#include <objbase.h>
#include <shlobj.h>
#else
#include "platform/posix/win32_base.h"
#include "platform/posix/win32_files.h"
#include "platform/posix/win32_library.h"
#include "platform/posix/win32_registry.h"
#include "platform/posix/win32_shell.h"
#endif
