/*
 * Serves the registry calls from one in-memory map that goes from full lower-case key path to that
 * key's values. A handle holds only a path, so the calls that read or change the store look the
 * key up again through Find, and a handle can outlive its key. Subkey arguments are split by
 * Levels and appended level by level with Join, which keeps one spelling per key. Creating a key
 * also creates its missing parents, and a key with children cannot be deleted, so a stored key's
 * parents are stored too.
 */
#include "platform/posix/win32_registry.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <string>
#include <vector>

// A handle names a key by its path below HKEY_CURRENT_USER, in lower case.
struct ShimRegistryKey {
  std::string path;
};

namespace {

struct Value {
  DWORD type = REG_NONE;
  std::vector<BYTE> data;
};

using ValueMap = std::map<std::string, Value>;  // by lower-case name

constexpr LONG kErrorKeyDeleted = 1018;

ShimRegistryKey current_user_root;
std::map<std::string, ValueMap>& Keys() {
  static std::map<std::string, ValueMap> keys{{"", {}}};
  return keys;
}
// Raised by NewHandle and lowered by RegCloseKey; emptying the store leaves it unchanged.
std::size_t open_handles = 0;

// Folds ASCII letters only; bytes of accented letters are compared as they are.
std::string Lower(LPCSTR text) {
  std::string s = text ? text : "";
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return c >= 'A' && c <= 'Z' ? c + 32 : c; });
  return s;
}

// Each level of a subkey path, lower-cased; empty levels are skipped.
std::vector<std::string> Levels(LPCSTR subKey) {
  std::vector<std::string> levels;
  std::string rest = Lower(subKey);
  std::size_t start = 0;
  // The bound is inclusive, and the loop ends once start passes the size. "Software\\Vendor\" with
  // a doubled and a trailing backslash gives just "software" and "vendor".
  while (start <= rest.size()) {
    std::size_t end = rest.find('\\', start);
    if (end == std::string::npos) end = rest.size();
    if (end > start) levels.push_back(rest.substr(start, end - start));
    start = end + 1;
  }
  return levels;
}

// The root has an empty path, so its direct children get no leading backslash.
std::string Join(const std::string& parent, const std::string& level) {
  return parent.empty() ? level : parent + "\\" + level;
}

// Null means either a null handle or a key that is gone; callers test the handle itself to tell
// which error to return. A handle to a deleted key works again once a key of the same path is
// created.
ValueMap* Find(HKEY key) {
  if (!key) return nullptr;
  auto it = Keys().find(key->path);
  return it == Keys().end() ? nullptr : &it->second;
}

HKEY NewHandle(std::string path) {
  ++open_handles;
  return new ShimRegistryKey{std::move(path)};
}

}  // namespace

const HKEY HKEY_CURRENT_USER = &current_user_root;

LONG RegCreateKeyExA(HKEY key, LPCSTR subKey, DWORD, LPSTR, DWORD, REGSAM, _SECURITY_ATTRIBUTES*, PHKEY result,
                     LPDWORD disposition) {
  if (!result) return ERROR_INVALID_PARAMETER;
  if (!Find(key)) return key ? kErrorKeyDeleted : ERROR_INVALID_HANDLE;
  std::string path = key->path;
  bool created = false;
  for (const std::string& level : Levels(subKey)) {
    path = Join(path, level);
    // An existing level keeps its values. Below a new level everything is new as well, so the flag
    // tells whether the final key was created.
    created = Keys().try_emplace(path).second || created;
  }
  *result = NewHandle(path);
  if (disposition) *disposition = created ? REG_CREATED_NEW_KEY : REG_OPENED_EXISTING_KEY;
  return ERROR_SUCCESS;
}

LONG RegOpenKeyExA(HKEY key, LPCSTR subKey, DWORD, REGSAM, PHKEY result) {
  if (!result) return ERROR_INVALID_PARAMETER;
  if (!Find(key)) return key ? kErrorKeyDeleted : ERROR_INVALID_HANDLE;
  std::string path = key->path;
  for (const std::string& level : Levels(subKey)) path = Join(path, level);
  if (!Keys().count(path)) return ERROR_FILE_NOT_FOUND;
  *result = NewHandle(path);
  return ERROR_SUCCESS;
}

LONG RegQueryValueExA(HKEY key, LPCSTR valueName, LPDWORD, LPDWORD type, LPBYTE data, LPDWORD dataSize) {
  ValueMap* values = Find(key);
  if (!values) return key ? kErrorKeyDeleted : ERROR_INVALID_HANDLE;
  if (data && !dataSize) return ERROR_INVALID_PARAMETER;
  auto it = values->find(Lower(valueName));
  if (it == values->end()) return ERROR_FILE_NOT_FOUND;
  const Value& value = it->second;
  if (type) *type = value.type;
  if (!dataSize) return ERROR_SUCCESS;
  const DWORD size = static_cast<DWORD>(value.data.size());
  // The caller's capacity must be read before the size overwrites it. A 6-byte value with room for
  // 4 sets the size to 6 and copies nothing.
  const DWORD room = *dataSize;
  *dataSize = size;
  if (!data) return ERROR_SUCCESS;
  if (room < size) return ERROR_MORE_DATA;
  std::copy(value.data.begin(), value.data.end(), data);
  return ERROR_SUCCESS;
}

LONG RegSetValueExA(HKEY key, LPCSTR valueName, DWORD, DWORD type, const BYTE* data, DWORD dataSize) {
  ValueMap* values = Find(key);
  if (!values) return key ? kErrorKeyDeleted : ERROR_INVALID_HANDLE;
  if (!data && dataSize) return ERROR_INVALID_PARAMETER;
  // Adds the value, or replaces both type and data of one whose name differs only in letter case.
  Value& value = (*values)[Lower(valueName)];
  value.type = type;
  value.data.assign(data, data + dataSize);
  return ERROR_SUCCESS;
}

LONG RegDeleteValueA(HKEY key, LPCSTR valueName) {
  ValueMap* values = Find(key);
  if (!values) return key ? kErrorKeyDeleted : ERROR_INVALID_HANDLE;
  return values->erase(Lower(valueName)) ? ERROR_SUCCESS : ERROR_FILE_NOT_FOUND;
}

LONG RegDeleteKeyA(HKEY key, LPCSTR subKey) {
  if (!Find(key)) return key ? kErrorKeyDeleted : ERROR_INVALID_HANDLE;
  std::string path = key->path;
  for (const std::string& level : Levels(subKey)) path = Join(path, level);
  if (path.empty()) return ERROR_ACCESS_DENIED;
  auto it = Keys().find(path);
  if (it == Keys().end()) return ERROR_FILE_NOT_FOUND;
  const std::string below = path + "\\";
  // Paths are sorted, so the first one not less than "a\" is a descendant of "a" if there is one.
  auto child = Keys().lower_bound(below);
  if (child != Keys().end() && child->first.starts_with(below)) return ERROR_ACCESS_DENIED;
  Keys().erase(it);
  return ERROR_SUCCESS;
}

LONG RegCloseKey(HKEY key) {
  if (!key) return ERROR_INVALID_HANDLE;
  // The root is a static object and was never counted, so it must not be deleted.
  if (key == HKEY_CURRENT_USER) return ERROR_SUCCESS;
  delete key;
  --open_handles;
  return ERROR_SUCCESS;
}

namespace win32shim {
void ResetRegistry() {
  Keys().clear();
  // The root entry has to return, or calls on HKEY_CURRENT_USER would report a deleted key.
  Keys().emplace("", ValueMap{});
}
std::size_t OpenRegistryKeyCount() { return open_handles; }
}  // namespace win32shim
