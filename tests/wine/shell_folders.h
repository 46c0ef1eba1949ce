// The current user's Explorer folder values that the checks point at folders of
// their own ("Programs", "Desktop"), saved first and put back afterwards so that
// the prefix is left as it was found.
#pragma once

#include <windows.h>

#include <initializer_list>
#include <string>
#include <vector>

namespace shell_folders {

inline constexpr wchar_t kShellFolders[] = L"Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders";
// The shell rewrites "Shell Folders" from these whenever it looks a folder up,
// so both are pointed at the same folder.
inline constexpr wchar_t kUserShellFolders[] =
    L"Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\User Shell Folders";

// Text in the system's code page, as the A functions take it.
inline std::wstring Wide(const std::string& text) {
  std::wstring wide(MultiByteToWideChar(CP_ACP, 0, text.data(), int(text.size()), nullptr, 0), L'\0');
  MultiByteToWideChar(CP_ACP, 0, text.data(), int(text.size()), wide.data(), int(wide.size()));
  return wide;
}

inline HKEY OpenKey(const wchar_t* path) {
  HKEY key = nullptr;
  RegCreateKeyExW(HKEY_CURRENT_USER, path, 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS, nullptr, &key,
                  nullptr);
  return key;
}

inline void SetValue(const wchar_t* path, const wchar_t* name, DWORD type, const void* data, DWORD size) {
  HKEY key = OpenKey(path);
  RegSetValueExW(key, name, 0, type, static_cast<const BYTE*>(data), size);
  RegCloseKey(key);
}

inline void SetFolder(const wchar_t* path, const wchar_t* name, const std::wstring& folder) {
  SetValue(path, name, REG_SZ, folder.c_str(), DWORD((folder.size() + 1) * sizeof(wchar_t)));
}

// Points the named folders at the given ones under both keys while it lives,
// or until Restore.
class Repointed {
 public:
  struct Folder {
    const wchar_t* name;
    std::wstring path;
  };

  explicit Repointed(std::initializer_list<Folder> folders) {
    for (const wchar_t* key : {kUserShellFolders, kShellFolders})
      for (const Folder& folder : folders) {
        saved_.push_back(Save(key, folder.name));
        SetFolder(key, folder.name, folder.path);
      }
  }
  Repointed(const Repointed&) = delete;
  Repointed& operator=(const Repointed&) = delete;
  ~Repointed() { Restore(); }

  void Restore() {
    for (const Saved& saved : saved_) {
      HKEY key = OpenKey(saved.key);
      if (saved.existed)
        RegSetValueExW(key, saved.name, 0, saved.type, saved.data.data(), DWORD(saved.data.size()));
      else
        RegDeleteValueW(key, saved.name);
      RegCloseKey(key);
    }
    saved_.clear();
  }

 private:
  struct Saved {
    const wchar_t* key = nullptr;
    const wchar_t* name = nullptr;
    bool existed = false;
    DWORD type = REG_NONE;
    std::vector<BYTE> data;
  };

  static Saved Save(const wchar_t* path, const wchar_t* name) {
    Saved saved;
    saved.key = path;
    saved.name = name;
    HKEY key = OpenKey(path);
    DWORD size = 0;
    if (RegQueryValueExW(key, name, nullptr, &saved.type, nullptr, &size) == ERROR_SUCCESS) {
      saved.existed = true;
      saved.data.resize(size);
      RegQueryValueExW(key, name, nullptr, &saved.type, saved.data.data(), &size);
    }
    RegCloseKey(key);
    return saved;
  }

  std::vector<Saved> saved_;
};

}  // namespace shell_folders
