// The links against the real shell link object and registry of the wine
// prefix: "Shell Folders" pointed at a temporary folder, the installation
// run's five links written, each read back through IShellLinkA.
#include <string>
#include <vector>

#include "links/paths.h"
#include "links/shortcut.h"
#include "platform/posix/shell_link_file.h"
#include "platform/win32.h"
#include "tests/wine/check.h"
#include "tests/wine/shell_folders.h"

namespace {

using shell_folders::Wide;

// False for a missing path and for a folder, so a folder that happens to bear a link's name does
// not pass.
bool IsFile(const std::string& path) {
  const DWORD attributes = GetFileAttributesA(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

void Touch(const std::string& path) {
  HANDLE file = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file != INVALID_HANDLE_VALUE) CloseHandle(file);
}

// `loaded` tells a link that could not be read from one that was read but has empty fields.
struct LinkContents {
  std::string path;
  std::string workingDirectory;
  bool loaded = false;
};

// Needs COM initialised on the calling thread. Each failure on the way leaves `loaded` false, and
// both interfaces are released before returning.
LinkContents ReadLink(const std::string& file) {
  LinkContents contents;
  IShellLinkA* link = nullptr;
  if (FAILED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkA,
                              reinterpret_cast<void**>(&link))))
    return contents;
  IPersistFile* persist = nullptr;
  if (SUCCEEDED(link->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&persist)))) {
    if (SUCCEEDED(persist->Load(Wide(file).c_str(), STGM_READ))) {
      char text[MAX_PATH] = "";
      link->GetPath(text, MAX_PATH, nullptr, 0);
      contents.path = text;
      link->GetWorkingDirectory(text, MAX_PATH);
      contents.workingDirectory = text;
      contents.loaded = true;
    }
    persist->Release();
  }
  link->Release();
  return contents;
}

// Lowers the ANSI bytes in place, accented letters included. Both sides of a path comparison go
// through it, because Windows paths do not differ by case.
std::string Lower(std::string s) {
  CharLowerBuffA(s.data(), DWORD(s.size()));
  return s;
}

// Takes a plain function pointer, so a lambda passed here cannot capture: what it needs has to be
// a constant or a global such as `g_desktopName`. The fixed text returned when nothing is thrown
// is compared literally by the callers.
std::string ErrorOf(void (*operation)()) {
  try {
    operation();
  } catch (const std::exception& e) {
    return e.what();
  }
  return "(nothing raised)";
}

void ProgramsLinkToNowhere() { CreateProgramsLink("\\Morvik\\Mor-vik", "C:\\Morvik\\Morvik.exe"); }

// A thread that never initialised COM: creating the object fails there.
DWORD WINAPI LinkWithoutCom(LPVOID result) {
  *static_cast<std::string*>(result) = ErrorOf([] { CreateDesktopLink("Mor-vik", "C:\\Morvik\\Morvik.exe"); });
  return 0;
}

// Hides the Win32 function of the same name inside this namespace, hence the `::` on the system
// call below.
void WriteFile(const std::string& path, const std::vector<uint8_t>& bytes) {
  HANDLE file = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  DWORD written = 0;
  ::WriteFile(file, bytes.data(), DWORD(bytes.size()), &written, nullptr);
  CloseHandle(file);
}

// The files the native shell layer writes open with the system's object.
void CheckNativeLinkFile(const std::string& folder) {
  // The target is given twice, as ANSI bytes and as UTF-16, and the two must spell the same path:
  // byte E1 and U+00E1 are both "á" in the Windows-1250 and 1252 code pages.
  struct Case {
    const char* what;
    const char* target;
    const char16_t* targetWide;
    const char16_t* workingDirectory;
  };
  const Case cases[] = {
      {"plain", "C:\\Program Files\\Morvik\\Morvik.exe", u"C:\\Program Files\\Morvik\\Morvik.exe",
       u"C:\\Program Files\\Morvik\\"},
      {"accented", "C:\\J\xE1t\xE9k\\olvassel.txt", u"C:\\J\u00E1t\u00E9k\\olvassel.txt", u"C:\\J\u00E1t\u00E9k\\"},
  };
  for (const Case& c : cases) {
    const std::string file = folder + "\\native " + c.what + ".lnk";
    WriteFile(file, shell_link_file::Build({c.target, c.targetWide, c.workingDirectory}));
    const LinkContents contents = ReadLink(file);
    const std::string name = std::string("links: native .lnk file, ") + c.what;
    CHECK((name + ", loads").c_str(), contents.loaded);
    CHECK_EQ((name + ", target").c_str(), Lower(contents.path), Lower(c.target));
    CHECK_EQ((name + ", working folder").c_str(), Lower(contents.workingDirectory), Lower(FolderPart(c.target)));
    DeleteFileA(file.c_str());
  }
}

// Empty when the system has no text for the code. Inserts are ignored because no arguments are
// passed for them.
std::string SystemMessage(HRESULT code) {
  char text[512];
  DWORD n = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, DWORD(code), 0, text,
                           sizeof text, nullptr);
  return std::string(text, n);
}

// The prefix's own desktop, as the registry names it, is a folder of the
// prefix, not wine's link to the host's home: a link put there stays there.
std::string g_desktopName;

// Needs COM and the prefix's real "Shell Folders" values, so it runs only after the repointed ones
// are restored.
void CheckOwnDesktop() {
  // Wine gives the host's home as "\\??\\Z:\\root".
  char home[MAX_PATH];
  const DWORD length = GetEnvironmentVariableA("WINEHOMEDIR", home, MAX_PATH);
  // The process id keeps the name apart from links already on the desktop, since this one is
  // written to a real folder and deleted there.
  const std::string name = g_desktopName = "Mor-vik links_check " + std::to_string(GetCurrentProcessId());
  const std::string error = ErrorOf([] { CreateDesktopLink(g_desktopName, "C:\\Morvik\\Morvik.exe"); });
  HKEY key = nullptr;
  char desktop[MAX_PATH] = {};
  DWORD size = sizeof desktop;
  RegOpenKeyExW(HKEY_CURRENT_USER, shell_folders::kShellFolders, 0, KEY_READ, &key);
  RegQueryValueExA(key, "Desktop", nullptr, nullptr, reinterpret_cast<BYTE*>(desktop), &size);
  RegCloseKey(key);
  const std::string link = std::string(desktop) + "\\" + name + ".lnk";
  CHECK_EQ("links: a link on the prefix's own desktop raises nothing", error, std::string("(nothing raised)"));
  CHECK("links: the link is on the prefix's desktop", IsFile(link));
  // The length is 0 when the variable is unset and at least MAX_PATH when it does not fit; in both
  // cases `home` is not read.
  const std::string homeFolder(home, length > 4 && length < MAX_PATH ? length : 0);
  if (CHECK("links: wine names the host's home", homeFolder.starts_with("\\??\\"))) {
    const std::string inHome = homeFolder.substr(4) + "\\" + name + ".lnk";
    CHECK(("links: the link is not in the host's home (" + inHome + ")").c_str(), !IsFile(inHome));
    // Deleted even though it should not exist, so that a failed run leaves nothing in the host's
    // home.
    DeleteFileA(inHome.c_str());
  }
  DeleteFileA(link.c_str());
}

}  // namespace

int main() {
  CoInitialize(nullptr);
  char temp[MAX_PATH];
  GetTempPathA(MAX_PATH, temp);
  const std::string root = std::string(temp) + "morvik links " + std::to_string(GetCurrentProcessId());
  const std::string programs = root + "\\Start Menu\\Programs";
  const std::string desktop = root + "\\Desktop";
  const std::string install = root + "\\Program Files\\Morvik";
  // Parents stand before their children, because CreateDirectoryA makes one level only.
  for (const std::string& dir : {root, root + "\\Start Menu", programs, desktop, root + "\\Program Files", install})
    CreateDirectoryA(dir.c_str(), nullptr);
  for (const char* file : {"\\Morvik.exe", "\\Setup.exe", "\\olvassel.txt", "\\uninstall.exe"}) Touch(install + file);

  shell_folders::Repointed folders({{L"Programs", Wide(programs)}, {L"Desktop", Wide(desktop)}});

  struct Expected {
    std::string link;
    std::string target;
  };
  // Left out of the folders made above: creating the first link has to make it.
  const std::string group = programs + "\\Morvik\\";
  // The names are ANSI bytes. The literal is split after \xE1 where a "c" follows, because "c" is
  // a hex digit and would be taken into the escape.
  const Expected expected[] = {
      {group + "Mor-vik.lnk", install + "\\Morvik.exe"},
      {group + "Ind\xEDt\xE1si opci\xF3k.lnk", install + "\\Setup.exe"},
      {group + "OlvassEl inform\xE1""ci\xF3k.lnk", install + "\\olvassel.txt"},
      {group + "Elt\xE1vol\xEDt\xE1s.lnk", install + "\\uninstall.exe"},
      {desktop + "\\Mor-vik.lnk", install + "\\Morvik.exe"},
  };
  bool raised = false;
  try {
    CreateProgramsLink("\\Morvik\\Mor-vik", install + "\\Morvik.exe");
    CreateProgramsLink("\\Morvik\\Ind\xEDt\xE1si opci\xF3k", install + "\\Setup.exe");
    CreateProgramsLink("\\Morvik\\OlvassEl inform\xE1""ci\xF3k", install + "\\olvassel.txt");
    CreateProgramsLink("\\Morvik\\Elt\xE1vol\xEDt\xE1s", install + "\\uninstall.exe");
    CreateDesktopLink("Mor-vik", install + "\\Morvik.exe");
  } catch (const std::exception& e) {
    raised = check::report(false, "links: the installation run's links raise nothing", e.what());
  }
  if (!raised) check::report(true, "links: the installation run's links raise nothing");

  for (const Expected& e : expected) {
    // Cuts off the root and its backslash, so the check's name, such as "links:
    // Desktop\Mor-vik.lnk", does not change with the process id.
    const std::string name = "links: " + e.link.substr(root.size() + 1);
    CHECK((name + " exists").c_str(), IsFile(e.link));
    const LinkContents contents = ReadLink(e.link);
    CHECK((name + " loads").c_str(), contents.loaded);
    CHECK_EQ((name + " target").c_str(), Lower(contents.path), Lower(e.target));
    CHECK_EQ((name + " working folder").c_str(), Lower(contents.workingDirectory), Lower(install + "\\"));
  }

  // Only one level is created: a missing first level leaves the link unwritten.
  CHECK_EQ("links: a missing first level is not reported",
           ErrorOf([] { CreateProgramsLink("\\A\\B\\x", "C:\\Morvik\\x.exe"); }), "(nothing raised)");
  // Looks at the attributes rather than calling IsFile, so that a folder "A" left behind would be
  // noticed too.
  CHECK("links: a missing first level writes nothing", GetFileAttributesA((programs + "\\A").c_str()) ==
                                                           INVALID_FILE_ATTRIBUTES);

  // Only the type matters here, not the number. This overwrites the repointed Programs value, so
  // the checks that write links through it come first.
  const DWORD number = 1;
  shell_folders::SetValue(shell_folders::kShellFolders, L"Programs", REG_DWORD, &number, sizeof number);
  CHECK_EQ("links: a numeric Programs value is an error", ErrorOf(ProgramsLinkToNowhere),
           "Invalid data type for 'Programs'");

  std::string withoutCom;
  // A new thread is needed because CoInitialize in main covers only main's own thread. The wait
  // below must finish before `withoutCom` is read.
  HANDLE thread = CreateThread(nullptr, 0, LinkWithoutCom, &withoutCom, 0, nullptr);
  WaitForSingleObject(thread, INFINITE);
  CloseHandle(thread);
  std::string message = SystemMessage(CO_E_NOTINITIALIZED);
  // The raised text may be a shortened form of the system's, for instance without the line end, so
  // a prefix is enough. An empty text would be a prefix of anything and is ruled out. Where the
  // system has no text, the code in hex is expected instead.
  CHECK("links: without COM the system's message is raised",
        (!message.empty() && message.starts_with(withoutCom) && !withoutCom.empty()) ||
            (message.empty() && withoutCom == "OLE error 800401f0"));
  std::printf("   (the text raised without COM: %s)\n", withoutCom.c_str());

  // Has to come before CheckOwnDesktop, which would otherwise find the temporary desktop in the
  // registry.
  folders.Restore();
  CheckOwnDesktop();
  CheckNativeLinkFile(root);
  ReleaseShortCutState();
  for (const Expected& e : expected) DeleteFileA(e.link.c_str());
  for (const char* file : {"\\Morvik.exe", "\\Setup.exe", "\\olvassel.txt", "\\uninstall.exe"})
    DeleteFileA((install + file).c_str());
  // RemoveDirectoryA takes only empty folders, so the files go first and then each folder before
  // its parent, with the root last.
  for (const std::string& dir : {group, install, root + "\\Program Files", desktop, programs, root + "\\Start Menu", root})
    RemoveDirectoryA(dir.c_str());
  CoUninitialize();
  return check::failures();
}
