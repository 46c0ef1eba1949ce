#include "platform/posix/win32_library.h"

#include <dlfcn.h>

#include "platform/posix/win32_files.h"

HMODULE LoadLibraryA(LPCSTR fileName) {
  if (!fileName || !*fileName) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  // A name without a folder would make dlopen search the system's library
  // path; a program path always names one file here.
  std::string path = win32shim::PosixPathFromWin32(fileName);
  if (path.find('/') == std::string::npos) path = "./" + path;
  HMODULE module = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!module) SetLastError(ERROR_MOD_NOT_FOUND);
  return module;
}

FARPROC GetProcAddress(HMODULE module, LPCSTR procName) {
  void* address = module && procName ? dlsym(module, procName) : nullptr;
  if (!address) SetLastError(ERROR_PROC_NOT_FOUND);
  return reinterpret_cast<FARPROC>(address);
}

BOOL FreeLibrary(HMODULE module) { return module && dlclose(module) == 0; }
