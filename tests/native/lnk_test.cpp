// The native shell link object's files, read back by an outside reader:
// lnkinfo (Debian package liblnk-utils).
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "platform/win32.h"

namespace {

namespace fs = std::filesystem;

// The shell's exit status is 0 only when `command -v` finds the tool; its output is discarded so
// that nothing but the status counts.
bool HaveLnkinfo() { return std::system("command -v lnkinfo >/dev/null 2>&1") == 0; }

// lnkinfo's "Name : value" lines, keyed by name.
std::map<std::string, std::string> Lnkinfo(const fs::path& file) {
  std::map<std::string, std::string> fields;
  // The quotes keep a path with spaces in one argument.
  const std::string command = "lnkinfo '" + file.string() + "' 2>&1";
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return fields;
  char line[1024];
  while (std::fgets(line, sizeof line, pipe)) {
    std::string text = line;
    // The split is at the first colon followed by a space, so a drive letter's colon stays in the
    // value: "Local path : D:\Morvik.exe" gives "Local path" and "D:\Morvik.exe".
    const std::size_t colon = text.find(": ");
    if (colon == std::string::npos) continue;
    std::string name = text.substr(0, colon);
    name.erase(0, name.find_first_not_of('\t'));
    // For a name of blanks alone the search gives npos, and npos + 1 wraps to 0, so the whole name
    // is erased.
    name.erase(name.find_last_not_of(" \t") + 1);
    std::string value = text.substr(colon + 2);
    value.erase(value.find_last_not_of("\r\n") + 1);
    // A name printed twice keeps its last value.
    fields[name] = value;
  }
  pclose(pipe);
  return fields;
}

// Converts in two calls: the first, given no buffer, returns the length needed. The -1 makes both
// count the terminating zero, so "a.lnk" takes 6 elements and the result can be passed on as a C
// string.
std::vector<WCHAR> Wide(const std::string& text) {
  std::vector<WCHAR> wide(MultiByteToWideChar(CP_ACP, 0, text.c_str(), -1, nullptr, 0));
  MultiByteToWideChar(CP_ACP, 0, text.c_str(), -1, wide.data(), int(wide.size()));
  return wide;
}

// Returns the failure of creating the object or of getting its IPersistFile, else the result of
// Save. Each interface obtained is released before the return.
HRESULT SaveLink(const fs::path& file, const char* target, const char* workingDirectory) {
  IShellLinkA* link = nullptr;
  HRESULT hr = CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkA,
                                reinterpret_cast<void**>(&link));
  if (FAILED(hr)) return hr;
  link->SetPath(target);
  if (workingDirectory) link->SetWorkingDirectory(workingDirectory);
  IPersistFile* persist = nullptr;
  hr = link->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&persist));
  if (SUCCEEDED(hr)) {
    // The temporary vector lives until the end of this statement, so its pointer stays valid
    // throughout Save.
    hr = persist->Save(Wide(file.string()).data(), FALSE);
    persist->Release();
  }
  link->Release();
  return hr;
}

TEST(LnkFile, OutsideReaderSeesTargetAndWorkingFolder) {
  if (!HaveLnkinfo()) GTEST_SKIP() << "lnkinfo not found (Debian package liblnk-utils); the .lnk files go unread";
  std::string pattern = (fs::temp_directory_path() / "lnk_test.XXXXXX").string();
  // mkdtemp overwrites the X's in place, so the pattern must be writable and holds the real folder
  // name afterwards.
  ASSERT_NE(mkdtemp(pattern.data()), nullptr);
  const fs::path dir = pattern;
  // COM has to be initialised on this thread before SaveLink creates its object.
  CoInitialize(nullptr);

  struct Case {
    const char* what;
    const char* target;            // Windows-1250
    const char* workingDirectory;  // Windows-1250, or null for none
    const char* localPath;         // as lnkinfo prints it, UTF-8
    const char* workingShown;      // null: lnkinfo shows none
  };
  const Case cases[] = {
      {"program", "C:\\Program Files\\Morvik\\Morvik.exe", "C:\\Program Files\\Morvik\\",
       "C:\\Program Files\\Morvik\\Morvik.exe", "C:\\Program Files\\Morvik\\"},
      {"Hungarian letters", "C:\\J\xE1t\xE9kok\\\xD5rs\xE9g\\olvassel.txt", "C:\\J\xE1t\xE9kok\\\xD5rs\xE9g\\",
       "C:\\Játékok\\Őrség\\olvassel.txt", "C:\\Játékok\\Őrség\\"},
      {"no working folder", "D:\\Morvik.exe", nullptr, "D:\\Morvik.exe", nullptr},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const fs::path file = dir / ("link" + std::to_string(n++) + ".lnk");
    ASSERT_EQ(SaveLink(file, c.target, c.workingDirectory), S_OK);
    auto fields = Lnkinfo(file);
    EXPECT_EQ(fields["Local path"], c.localPath);
    // A missing name reads as an empty string through operator[], so absence is checked with
    // count, which also adds no entry.
    if (c.workingShown)
      EXPECT_EQ(fields["Working directory"], c.workingShown);
    else
      EXPECT_EQ(fields.count("Working directory"), 0u);
  }
  CoUninitialize();
  fs::remove_all(dir);
}

}  // namespace
