// The registry functions the units use, served natively by an in-memory store.
// The store starts empty; tests fill it through the same calls a program uses
// (RegCreateKeyExA, RegSetValueExA) and can inspect it through the
// win32shim helpers at the end.
#pragma once

#include <cstddef>

#include "platform/posix/win32_base.h"

struct ShimRegistryKey;  // an open key of the in-memory store
using HKEY = ShimRegistryKey*;
using PHKEY = HKEY*;
using REGSAM = DWORD;
using LPBYTE = BYTE*;
struct _SECURITY_ATTRIBUTES;  // only ever passed as null here

// The predefined root. Keys are named by backslash-separated paths below it and
// matched without regard to letter case.
extern const HKEY HKEY_CURRENT_USER;

// Access rights are accepted and not enforced.
constexpr REGSAM KEY_QUERY_VALUE = 0x0001;
constexpr REGSAM KEY_SET_VALUE = 0x0002;
constexpr REGSAM KEY_READ = 0x20019;
constexpr REGSAM KEY_WRITE = 0x20006;
constexpr REGSAM KEY_ALL_ACCESS = 0xF003F;

constexpr DWORD REG_OPTION_NON_VOLATILE = 0;
constexpr DWORD REG_CREATED_NEW_KEY = 1;
constexpr DWORD REG_OPENED_EXISTING_KEY = 2;

// Value types, numbered as Windows numbers them.
constexpr DWORD REG_NONE = 0;
constexpr DWORD REG_SZ = 1;
constexpr DWORD REG_EXPAND_SZ = 2;
constexpr DWORD REG_BINARY = 3;
constexpr DWORD REG_DWORD = 4;
constexpr DWORD REG_MULTI_SZ = 7;

LONG RegCreateKeyExA(HKEY key, LPCSTR subKey, DWORD reserved, LPSTR keyClass, DWORD options, REGSAM access,
                     _SECURITY_ATTRIBUTES* security, PHKEY result, LPDWORD disposition);
LONG RegOpenKeyExA(HKEY key, LPCSTR subKey, DWORD options, REGSAM access, PHKEY result);
// With data null, reports type and size only; with a buffer too small, reports
// the size needed and returns ERROR_MORE_DATA; a missing value gives
// ERROR_FILE_NOT_FOUND.
LONG RegQueryValueExA(HKEY key, LPCSTR valueName, LPDWORD reserved, LPDWORD type, LPBYTE data, LPDWORD dataSize);
LONG RegSetValueExA(HKEY key, LPCSTR valueName, DWORD reserved, DWORD type, const BYTE* data, DWORD dataSize);
LONG RegDeleteValueA(HKEY key, LPCSTR valueName);
// Deletes a key that has no subkeys.
LONG RegDeleteKeyA(HKEY key, LPCSTR subKey);
LONG RegCloseKey(HKEY key);

namespace win32shim {
// Empties the store. Handles still open stay valid but name deleted keys.
void ResetRegistry();
// Handles opened and not yet closed, for checking that callers close them.
std::size_t OpenRegistryKeyCount();
}  // namespace win32shim
