// uninstall.exe of the demo game: asks, then removes what the installer put
// in place — the game's files in its own folder and the Start-menu and
// desktop links. "/quiet" skips the question (used by the tests).
//
// Only the names the installer creates are removed, never the whole folder:
// a user may have installed straight into a folder holding other things.
#include <windows.h>

#include <cstring>
#include <string>

#include "tools/common/cp1250.h"

namespace {

const char* const kGameFiles[] = {"Morvik.exe", "SETUP.EXE", "olvassel.txt", "morvik.ini"};
const char* const kGameFolders[] = {"Musics", "Themes", "Samples"};
const char* const kProgramLinks[] = {"Mor-vik", "Indítási opciók", "OlvassEl információk", "Eltávolítás"};
const char kGroupFolder[] = "\\Morvik";
const char kDesktopLink[] = "\\Mor-vik.lnk";

std::string ShellFolder(const char* name) {
  HKEY key;
  if (RegOpenKeyExA(HKEY_CURRENT_USER, "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders", 0,
                    KEY_READ, &key) != ERROR_SUCCESS)
    return {};
  char value[MAX_PATH] = {};
  DWORD size = sizeof value - 1, type = 0;
  const bool ok = RegQueryValueExA(key, name, nullptr, &type, reinterpret_cast<BYTE*>(value), &size) == ERROR_SUCCESS &&
                  (type == REG_SZ || type == REG_EXPAND_SZ);
  RegCloseKey(key);
  return ok ? std::string(value) : std::string();
}

void RemoveTree(const std::string& folder) {
  WIN32_FIND_DATAA found;
  HANDLE search = FindFirstFileA((folder + "\\*").c_str(), &found);
  if (search != INVALID_HANDLE_VALUE) {
    do {
      const std::string name = found.cFileName;
      if (name == "." || name == "..") continue;
      const std::string path = folder + "\\" + name;
      if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
        RemoveTree(path);
      } else {
        SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_NORMAL);
        DeleteFileA(path.c_str());
      }
    } while (FindNextFileA(search, &found));
    FindClose(search);
  }
  RemoveDirectoryA(folder.c_str());
}

void RemoveLinks() {
  // An empty special folder would turn these paths into paths on the drive's root.
  const std::string programs = ShellFolder("Programs");
  if (!programs.empty()) {
    const std::string group = programs + kGroupFolder;
    for (const char* link : kProgramLinks) DeleteFileA((group + "\\" + pack::Cp1250FromUtf8(link) + ".lnk").c_str());
    RemoveDirectoryA(group.c_str());
  }
  const std::string desktop = ShellFolder("Desktop");
  if (!desktop.empty()) DeleteFileA((desktop + kDesktopLink).c_str());
}

std::string OwnPath() {
  char path[MAX_PATH] = {};
  GetModuleFileNameA(nullptr, path, sizeof path - 1);
  return path;
}

void RemoveGame(const std::string& self) {
  const std::string folder = self.substr(0, self.find_last_of("\\/"));
  for (const char* file : kGameFiles) {
    const std::string path = folder + "\\" + file;
    SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_NORMAL);
    DeleteFileA(path.c_str());
  }
  for (const char* sub : kGameFolders) RemoveTree(folder + "\\" + sub);
  // A running program cannot delete itself; the system removes it (and the
  // then empty folder) at the next start, where it lets us.
  MoveFileExA(self.c_str(), nullptr, MOVEFILE_DELAY_UNTIL_REBOOT);
  MoveFileExA(folder.c_str(), nullptr, MOVEFILE_DELAY_UNTIL_REBOOT);
}

}  // namespace

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR commandLine, int) {
  const bool quiet = commandLine && std::strstr(commandLine, "/quiet");
  const std::string title = pack::Cp1250FromUtf8("Mor-vik – Eltávolítás");
  if (!quiet &&
      MessageBoxA(nullptr, pack::Cp1250FromUtf8("Biztosan eltávolítod a Mor-vik játékot és az ikonjait?").c_str(),
                  title.c_str(), MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2) != IDYES)
    return 1;
  RemoveLinks();
  RemoveGame(OwnPath());
  if (!quiet) MessageBoxA(nullptr, pack::Cp1250FromUtf8("A Mor-vik eltávolítása kész.").c_str(), title.c_str(), MB_ICONINFORMATION);
  return 0;
}
