// The demo game's programs on Windows: SETUP.EXE started hidden writes its
// settings into its current folder; uninstall.exe removes the game's files and
// links and nothing else. Run from out/<build>/tests, beside ../demo.
#include <windows.h>

#include <string>

#include "tests/wine/check.h"
#include "tests/wine/shell_folders.h"

namespace {

// GetTempPathA ends its result with a backslash, so the name is appended directly. The folder name
// is fixed and an existing folder is kept with its contents, so callers must clear whatever could
// mislead them.
std::string TempFolder(const char* name) {
  char temp[MAX_PATH];
  GetTempPathA(sizeof temp, temp);
  const std::string folder = std::string(temp) + name;
  CreateDirectoryA(folder.c_str(), nullptr);
  return folder;
}

// True for folders as well as files, which the removal checks below depend on.
bool Exists(const std::string& path) { return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

void Touch(const std::string& path) {
  // CREATE_ALWAYS empties a file left by an earlier run, so the content is one byte each time.
  HANDLE f = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  DWORD written;
  WriteFile(f, "x", 1, &written, nullptr);
  CloseHandle(f);
}

std::string ReadText(const std::string& path) {
  // Sharing for reading only makes this open fail while another process still holds the file open
  // for writing. The result is then empty, as for a missing file, and a polling caller simply
  // tries again.
  HANDLE f = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  if (f == INVALID_HANDLE_VALUE) return {};
  char buffer[512] = {};
  DWORD got = 0;
  // Reads at most 511 bytes, enough for a check of how the file begins.
  ReadFile(f, buffer, sizeof buffer - 1, &got, nullptr);
  CloseHandle(f);
  return std::string(buffer, got);
}

// The path is built from the current folder, so this must be called while that is still the tests
// folder.
std::string DemoProgram(const char* name) {
  char here[MAX_PATH];
  GetCurrentDirectoryA(sizeof here, here);
  return std::string(here) + "\\..\\demo\\" + name;
}

void SetupWritesSettingsWhereStarted() {
  const std::string folder = TempFolder("pack check setup");  // a space, as in the default folder
  const std::string program = folder + "\\SETUP.EXE";
  // A settings file from an earlier run would satisfy the wait below even if SETUP.EXE wrote
  // nothing.
  DeleteFileA((folder + "\\morvik.ini").c_str());
  CHECK("SETUP.EXE copied", CopyFileA(DemoProgram("SETUP.exe").c_str(), program.c_str(), FALSE));
  char previous[MAX_PATH];
  GetCurrentDirectoryA(sizeof previous, previous);
  // A process started by WinExec inherits the current folder, so it is changed just for the start.
  // It is put back at once because DemoProgram in the next test needs the old one.
  SetCurrentDirectoryA(folder.c_str());
  // As the installer starts it: hidden, quoted, not waited for.
  const UINT started = WinExec(("\"" + program + "\"").c_str(), SW_HIDE);
  SetCurrentDirectoryA(previous);
  // WinExec reports success with a value above 31; lower values are error codes.
  CHECK("SETUP.EXE started", started > 31);
  std::string settings;
  // Polls up to 100 times with 100 ms between, about ten seconds in all, and stops at the first
  // non-empty read.
  for (int i = 0; i < 100 && (settings = ReadText(folder + "\\morvik.ini")).empty(); ++i) Sleep(100);
  // rfind with position 0 tests only the start of the text, so the section line must come first
  // and end in CR LF.
  CHECK("SETUP.EXE wrote morvik.ini into its current folder", settings.rfind("[Morvik]\r\n", 0) == 0);
}

void UninstallRemovesTheGameOnly() {
  const std::string root = TempFolder("pack_check_uninstall");
  const std::string game = root + "\\Morvik", programs = root + "\\Programs", desktop = root + "\\Desktop";
  // Parents come before their children because CreateDirectoryA makes one level only.
  for (const std::string& f : {game, programs, programs + "\\Morvik", desktop, game + "\\Musics", game + "\\Samples",
                               game + "\\Themes", game + "\\Themes\\egypt"})
    CreateDirectoryA(f.c_str(), nullptr);
  for (const char* f : {"Morvik.exe", "SETUP.EXE", "olvassel.txt", "morvik.ini", "Musics\\Menu.it", "Samples\\KICK.RAW",
                        "Themes\\egypt\\music_1.it", "saved game.sav"})
    Touch(game + "\\" + f);
  // The link names in Windows-1250, as the installer writes them.
  for (const char* link : {"Mor-vik", "Ind\xEDt\xE1si opci\xF3k", "OlvassEl inform\xE1"
                           "ci\xF3k", "Elt\xE1vol\xEDt\xE1s"})
    Touch(programs + "\\Morvik\\" + link + ".lnk");
  // A link beside the Morvik group, not in it: it would be lost if the uninstaller cleared the
  // whole Programs folder.
  Touch(programs + "\\Other.lnk");
  Touch(desktop + "\\Mor-vik.lnk");
  CHECK("uninstall.exe copied", CopyFileA(DemoProgram("uninstall.exe").c_str(), (game + "\\uninstall.exe").c_str(), FALSE));

  // Programs and Desktop are paired with the test's own folders before the uninstaller starts, and
  // Restore is called only after the wait for it.
  shell_folders::Repointed folders({{L"Programs", shell_folders::Wide(programs)},
                                    {L"Desktop", shell_folders::Wide(desktop)}});
  STARTUPINFOA si = {};
  si.cb = sizeof si;
  PROCESS_INFORMATION pi = {};
  // The quotes keep the path one argument even if TEMP contains spaces, since no separate
  // application name is passed.
  std::string command = "\"" + game + "\\uninstall.exe\" /quiet";
  const bool started = CreateProcessA(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, game.c_str(), &si, &pi);
  CHECK("uninstall.exe started", started);
  if (started) {
    // Waits at most 30 seconds, so a hanging uninstaller cannot block the run; the checks then
    // judge whatever state it left.
    WaitForSingleObject(pi.hProcess, 30000);
    CloseHandle(pi.hProcess);
    CloseHandle(pi.hThread);
  }
  folders.Restore();

  CHECK("game files removed", !Exists(game + "\\Morvik.exe") && !Exists(game + "\\SETUP.EXE") &&
                                  !Exists(game + "\\olvassel.txt") && !Exists(game + "\\morvik.ini"));
  CHECK("game folders removed", !Exists(game + "\\Musics") && !Exists(game + "\\Samples") && !Exists(game + "\\Themes"));
  CHECK("Start-menu group removed", !Exists(programs + "\\Morvik"));
  CHECK("desktop link removed", !Exists(desktop + "\\Mor-vik.lnk"));
  // Each kept file lies in a folder where the uninstaller had to delete other things, so removing
  // either folder wholesale would fail here.
  CHECK("other files kept", Exists(game + "\\saved game.sav") && Exists(programs + "\\Other.lnk"));
}

}  // namespace

// The second test runs even if the first failed, and the failures from both decide the exit code.
int main() {
  SetupWritesSettingsWhereStarted();
  UninstallRemovesTheGameOnly();
  return check::failures();
}
