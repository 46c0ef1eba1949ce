/*
 * Checks how shortcuts are placed in the user's Programs and Desktop folders, using native
 * versions of the registry, the shell link object and COM. A test stores a folder value in the
 * registry and calls CreateProgramsLink or CreateDesktopLink; the resulting path, target and
 * working folder are then read back from win32shim::SavedLinks. Registry, shell settings and saved
 * links are global, so they have to be reset before each use, and COM must be initialised around
 * the link calls. The last tests call the registry and code page functions directly, to confirm
 * the behaviour that the links depend on.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "links/paths.h"
#include "links/shortcut.h"
#include "platform/win32.h"

namespace {

namespace fs = std::filesystem;

constexpr char kShellFolders[] = "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders";

// Creates the key if needed and stores data exactly as given. No NUL is added, so callers can also
// store values that are empty, unterminated or of the wrong type.
void SetShellFolder(const char* name, DWORD type, const std::string& data) {
  HKEY key = nullptr;
  ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, kShellFolders, 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS,
                            nullptr, &key, nullptr),
            LONG(ERROR_SUCCESS));
  RegSetValueExA(key, name, 0, type, reinterpret_cast<const BYTE*>(data.data()), DWORD(data.size()));
  RegCloseKey(key);
}

// A string value as the shell stores it, with its terminating NUL.
void SetShellFolder(const char* name, const std::string& folder) {
  SetShellFolder(name, REG_SZ, folder + '\0');
}

// Any failure to open counts as absent. The key is closed again so that the check doesn't disturb
// OpenRegistryKeyCount.
bool KeyExists(const char* path) {
  HKEY key = nullptr;
  if (RegOpenKeyExA(HKEY_CURRENT_USER, path, 0, KEY_ALL_ACCESS, &key) != ERROR_SUCCESS) return false;
  RegCloseKey(key);
  return true;
}

// Starts each test with an empty registry, a reset shell and COM running, since all three outlive
// a single test.
class LinksTest : public ::testing::Test {
 protected:
  void SetUp() override {
    win32shim::ResetRegistry();
    win32shim::ResetShell();
    CoInitialize(nullptr);
  }
  void TearDown() override {
    // The link code still holds its latest shell link object, which has to be released while COM
    // is running, so this comes before CoUninitialize.
    ReleaseShortCutState();
    CoUninitialize();
    win32shim::ResetShell();
  }
};

// The split falls after the last backslash or colon, and the separator stays with the folder.
// Folder and file joined therefore always give the path back in these cases.
TEST(PathRules, FolderAndFilePart) {
  struct Case {
    const char* path;
    const char* folder;
    const char* file;
  };
  const Case cases[] = {
      {"C:\\Program Files\\Morvik\\Morvik.exe", "C:\\Program Files\\Morvik\\", "Morvik.exe"},
      {"\\Morvik\\Mor-vik", "\\Morvik\\", "Mor-vik"},
      {"Mor-vik", "", "Mor-vik"},
      {"C:Morvik.exe", "C:", "Morvik.exe"},
      {"C:\\", "C:\\", ""},
      {"a:b\\c:d", "a:b\\c:", "d"},
      {"", "", ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(FolderPart(c.path), c.folder) << c.path;
    EXPECT_EQ(FilePart(c.path), c.file) << c.path;
  }
}

// The composed link paths and working folders, recorded by the native shell
// link object without writing anything.
TEST_F(LinksTest, ComposesLinkPathsFromShellFolders) {
  // Selects both the function to call and the name of the registry value it reads.
  enum Operation { kPrograms, kDesktop };
  struct Case {
    const char* what;
    Operation operation;
    std::optional<std::string> folder;  // the value's data, REG_SZ unless it starts with "expand:"
    const char* link;
    const char* target;
    const char* savedPath;
    const char* workingDirectory;
  };
  const std::string programs = "C:\\Users\\U\\Start Menu\\Programs";
  // Exactly one backslash joins folder and link, whether or not the link brings its own. A missing
  // or empty value counts as an empty folder, which leaves "\\Mor-vik.lnk". The working folder is
  // the folder part of the target, so it is empty for a bare "Morvik.exe" and "C:" for
  // "C:Morvik.exe".
  const Case cases[] = {
      {"group folder and link", kPrograms, programs, "\\Morvik\\Mor-vik", "C:\\Program Files\\Morvik\\Morvik.exe",
       "C:\\Users\\U\\Start Menu\\Programs\\Morvik\\Mor-vik.lnk", "C:\\Program Files\\Morvik\\"},
      {"no folder part", kPrograms, programs, "Mor-vik", "C:\\Games\\Morvik.exe",
       "C:\\Users\\U\\Start Menu\\Programs\\Mor-vik.lnk", "C:\\Games\\"},
      {"desktop", kDesktop, "C:\\Users\\U\\Desktop", "Mor-vik", "C:\\Program Files\\Morvik\\Morvik.exe",
       "C:\\Users\\U\\Desktop\\Mor-vik.lnk", "C:\\Program Files\\Morvik\\"},
      {"document target", kDesktop, "C:\\Users\\U\\Desktop", "OlvassEl", "C:\\Games\\Morvik\\olvassel.txt",
       "C:\\Users\\U\\Desktop\\OlvassEl.lnk", "C:\\Games\\Morvik\\"},
      {"missing desktop value", kDesktop, std::nullopt, "Mor-vik", "C:\\M\\Morvik.exe", "\\Mor-vik.lnk", "C:\\M\\"},
      {"missing programs value", kPrograms, std::nullopt, "\\MorvikNoSuchGroup\\B\\x", "C:\\M\\x.exe",
       "\\MorvikNoSuchGroup\\B\\x.lnk", "C:\\M\\"},
      {"empty value", kDesktop, "", "Mor-vik", "C:\\M\\Morvik.exe", "\\Mor-vik.lnk", "C:\\M\\"},
      {"expandable value kept as stored", kDesktop, "expand:%USERPROFILE%\\Desktop", "Mor-vik", "C:\\M\\Morvik.exe",
       "%USERPROFILE%\\Desktop\\Mor-vik.lnk", "C:\\M\\"},
      {"value cut at its first NUL", kDesktop, std::string("C:\\D\0junk", 9), "Mor-vik", "C:\\M\\Morvik.exe",
       "C:\\D\\Mor-vik.lnk", "C:\\M\\"},
      {"target without folder part", kDesktop, "C:\\D", "Mor-vik", "Morvik.exe", "C:\\D\\Mor-vik.lnk", ""},
      {"target on a drive without backslash", kDesktop, "C:\\D", "Mor-vik", "C:Morvik.exe", "C:\\D\\Mor-vik.lnk",
       "C:"},
      {"Windows-1250 names", kPrograms, programs, "\\Morvik\\Ind\xEDt\xE1si opci\xF3k", "C:\\J\xE1t\xE9k\\Setup.exe",
       "C:\\Users\\U\\Start Menu\\Programs\\Morvik\\Ind\xEDt\xE1si opci\xF3k.lnk", "C:\\J\xE1t\xE9k\\"},
  };
  win32shim::ShellLinkSettings().writeFiles = false;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    win32shim::ResetRegistry();
    // Drops the link of the previous case, so that exactly one entry is expected below and index 0
    // belongs to this case.
    win32shim::SavedLinks().clear();
    const char* name = c.operation == kPrograms ? "Programs" : "Desktop";
    // Three states are kept apart: no value written at all, a value of zero bytes without even a
    // NUL, and text with its NUL. The "expand:" mark is seven characters long and is cut off
    // before storing.
    if (c.folder && c.folder->starts_with("expand:"))
      SetShellFolder(name, REG_EXPAND_SZ, c.folder->substr(7) + '\0');
    else if (c.folder)
      SetShellFolder(name, REG_SZ, c.folder->empty() ? "" : *c.folder + '\0');

    if (c.operation == kPrograms)
      CreateProgramsLink(c.link, c.target);
    else
      CreateDesktopLink(c.link, c.target);

    // Has to stop the test on a mismatch, because the next line takes a reference to the first
    // entry.
    ASSERT_EQ(win32shim::SavedLinks().size(), 1u);
    const win32shim::SavedLink& saved = win32shim::SavedLinks()[0];
    EXPECT_EQ(saved.path, c.savedPath);
    EXPECT_EQ(saved.target, c.target);
    EXPECT_EQ(saved.workingDirectory, c.workingDirectory);
    EXPECT_EQ(win32shim::OpenRegistryKeyCount(), 0u);
  }
}

// With an empty registry, the call leaves the Explorer key behind but must not create Shell
// Folders below it. It still closes every key it opened.
TEST_F(LinksTest, CreatesExplorerKeyButNeverShellFolders) {
  win32shim::ShellLinkSettings().writeFiles = false;
  CreateDesktopLink("Mor-vik", "C:\\M\\Morvik.exe");
  EXPECT_TRUE(KeyExists("Software\\Microsoft\\Windows\\CurrentVersion\\Explorer"));
  EXPECT_FALSE(KeyExists(kShellFolders));
  EXPECT_EQ(win32shim::OpenRegistryKeyCount(), 0u);
}

// A temporary folder standing in for a user profile, removed afterwards.
class LinksOnDiskTest : public LinksTest {
 protected:
  void SetUp() override {
    // Has to come first: it resets the registry, which would wipe the two folder values stored
    // below.
    LinksTest::SetUp();
    std::string pattern = (fs::temp_directory_path() / "links_test.XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    root_ = pattern;
    fs::create_directories(root_ / "Start Menu" / "Programs");
    fs::create_directories(root_ / "Desktop");
    // The value mixes the host's forward slashes with backslashes, so the link is written in the
    // right place only if the path is translated on the way to disk.
    SetShellFolder("Programs", root_.string() + "\\Start Menu\\Programs");
    SetShellFolder("Desktop", root_.string() + "\\Desktop");
  }
  void TearDown() override {
    // The held link object is released before the folder goes.
    LinksTest::TearDown();
    fs::remove_all(root_);
  }
  fs::path root_;
};

// SetUp creates "Start Menu/Programs" but not the "Morvik" group below it, so the first link has
// to create that one level. The install folder never exists on disk, which shows that a target
// need not be there.
TEST_F(LinksOnDiskTest, InstallationRunWritesFiveLinks) {
  const std::string install = root_.string() + "\\Program Files\\Morvik";
  CreateProgramsLink("\\Morvik\\Mor-vik", install + "\\Morvik.exe");
  CreateProgramsLink("\\Morvik\\Ind\xEDt\xE1si opci\xF3k", install + "\\Setup.exe");
  // The literal is split after \xE1 because the following "c" is a hex digit and would otherwise
  // be read as part of the escape.
  CreateProgramsLink("\\Morvik\\OlvassEl inform\xE1""ci\xF3k", install + "\\olvassel.txt");
  CreateProgramsLink("\\Morvik\\Elt\xE1vol\xEDt\xE1s", install + "\\uninstall.exe");
  CreateDesktopLink("Mor-vik", install + "\\Morvik.exe");

  const fs::path group = root_ / "Start Menu" / "Programs" / "Morvik";
  // Names stay in the system code page, byte for byte, as the A functions pass them.
  for (const char* name : {"Mor-vik.lnk", "Ind\xEDt\xE1si opci\xF3k.lnk", "OlvassEl inform\xE1""ci\xF3k.lnk",
                           "Elt\xE1vol\xEDt\xE1s.lnk"})
    EXPECT_TRUE(fs::is_regular_file(group / name)) << name;
  EXPECT_TRUE(fs::is_regular_file(root_ / "Desktop" / "Mor-vik.lnk"));
  ASSERT_EQ(win32shim::SavedLinks().size(), 5u);
  for (const auto& saved : win32shim::SavedLinks()) {
    EXPECT_EQ(saved.result, S_OK) << saved.path;
    EXPECT_EQ(saved.workingDirectory, install + "\\") << saved.path;
  }
  // Only the latest call's object is still held, until the release at program end.
  EXPECT_EQ(win32shim::LiveShellLinkCount(), 1u);
  ReleaseShortCutState();
  EXPECT_EQ(win32shim::LiveShellLinkCount(), 0u);
}

// Only one missing folder level can be created. Here "A" is missing as well as "B", so neither
// appears, and the save fails. The failure shows in the recorded result, but the caller gets no
// exception.
TEST_F(LinksOnDiskTest, MissingFirstLevelOfTwoFailsSilently) {
  EXPECT_NO_THROW(CreateProgramsLink("\\A\\B\\x", "C:\\Games\\x.exe"));
  EXPECT_FALSE(fs::exists(root_ / "Start Menu" / "Programs" / "A"));
  ASSERT_EQ(win32shim::SavedLinks().size(), 1u);
  EXPECT_TRUE(FAILED(win32shim::SavedLinks()[0].result));
}

// Returns the message of whatever the operation throws, or a fixed text if it throws nothing, so
// that a missing error shows up as a plain text mismatch.
std::string ErrorText(void (*operation)()) {
  try {
    operation();
  } catch (const std::exception& e) {
    return e.what();
  }
  return "(nothing raised)";
}

// Without parameters, these two fit the plain function pointer that ErrorText and the case tables
// take.
void ProgramsLink() { CreateProgramsLink("\\Morvik\\Mor-vik", "C:\\M\\Morvik.exe"); }
void DesktopLink() { CreateDesktopLink("Mor-vik", "C:\\M\\Morvik.exe"); }

// Only REG_SZ and REG_EXPAND_SZ data is accepted in these tests; REG_MULTI_SZ is refused although
// it holds text. The error has to come before a link is saved, and the registry keys must be
// closed on the way out even though an exception is thrown.
TEST_F(LinksTest, NonStringValueIsAnErrorNamingIt) {
  struct Case {
    const char* name;
    DWORD type;
    std::string data;
    void (*operation)();
  };
  const Case cases[] = {
      {"Programs", REG_DWORD, std::string("\x01\0\0\0", 4), ProgramsLink},
      {"Desktop", REG_BINARY, "C:\\D", DesktopLink},
      {"Programs", REG_MULTI_SZ, std::string("C:\\P\0\0", 6), ProgramsLink},
  };
  for (const Case& c : cases) {
    win32shim::ResetRegistry();
    win32shim::SavedLinks().clear();
    SetShellFolder(c.name, c.type, c.data);
    EXPECT_EQ(ErrorText(c.operation), std::string("Invalid data type for '") + c.name + "'");
    EXPECT_TRUE(win32shim::SavedLinks().empty());
    EXPECT_EQ(win32shim::OpenRegistryKeyCount(), 0u) << "keys left open after the error";
  }
}

// A REG_DWORD with zero bytes counts as an empty folder, while the four-byte one in the test above
// raises an error. The length therefore has to be looked at before the type.
TEST_F(LinksTest, EmptyValueOfAnyTypeIsSilent) {
  win32shim::ShellLinkSettings().writeFiles = false;
  SetShellFolder("Desktop", REG_DWORD, "");
  EXPECT_NO_THROW(DesktopLink());
  ASSERT_EQ(win32shim::SavedLinks().size(), 1u);
  EXPECT_EQ(win32shim::SavedLinks()[0].path, "\\Mor-vik.lnk");
}

TEST_F(LinksTest, ShellLinkObjectFailuresAreRaised) {
  struct Case {
    const char* what;
    // The result of creating the object. With S_OK the creation succeeds, and the failure comes
    // from whichever interface is not offered.
    HRESULT createResult;
    bool offerShellLink;
    bool offerPersistFile;
    const char* text;
  };
  // A code the system has no message for is shown as eight hex digits, as in "OLE error 80041234".
  const Case cases[] = {
      {"class not registered", REGDB_E_CLASSNOTREG, true, true, "Class not registered"},
      {"code without a system message", HRESULT(0x80041234), true, true, "OLE error 80041234"},
      {"no IShellLinkA", S_OK, false, true, "Interface not supported"},
      {"no IPersistFile", S_OK, true, false, "Interface not supported"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    win32shim::ResetShell();
    // Set after ResetShell and as a whole, so nothing from the previous case remains. The last
    // member turns file writing off.
    win32shim::ShellLinkSettings() = {c.createResult, c.offerShellLink, c.offerPersistFile, false};
    EXPECT_EQ(ErrorText(ProgramsLink), c.text);
    EXPECT_EQ(ErrorText(DesktopLink), c.text);
    EXPECT_TRUE(win32shim::SavedLinks().empty());
  }
}

TEST_F(LinksTest, WithoutComTheSystemMessageIsRaised) {
  // Undoes the CoInitialize from SetUp. The call at the end of the test restores it, so that the
  // CoUninitialize in TearDown still has a partner.
  CoUninitialize();
  try {
    DesktopLink();
    // Records the failure without leaving the test, so the CoInitialize below still runs.
    ADD_FAILURE() << "nothing raised";
  } catch (const OleError& e) {
    EXPECT_STREQ(e.what(), "CoInitialize has not been called");
    EXPECT_EQ(e.code(), CO_E_NOTINITIALIZED);
  }
  CoInitialize(nullptr);
}

// Three calls leave one live object, so each call has to release the one it replaces.
TEST_F(LinksTest, EachCallReplacesTheHeldObject) {
  win32shim::ShellLinkSettings().writeFiles = false;
  for (int i = 0; i < 3; ++i) DesktopLink();
  EXPECT_EQ(win32shim::LiveShellLinkCount(), 1u);
  ReleaseShortCutState();
  EXPECT_EQ(win32shim::LiveShellLinkCount(), 0u);
  ReleaseShortCutState();  // a second release finds nothing to release
  EXPECT_EQ(win32shim::LiveShellLinkCount(), 0u);
}

// The Windows behaviour the links rely on, from the native stand-ins.
TEST(NativeRegistry, BehavesAsTheLinksExpect) {
  win32shim::ResetRegistry();
  HKEY key = nullptr;
  DWORD disposition = 0;
  ASSERT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "Software\\A", 0, KEY_ALL_ACCESS, &key), LONG(ERROR_FILE_NOT_FOUND));
  // Creates "Software\\A" and "B" in one call, although the line above has just shown that "A"
  // doesn't exist.
  ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, "Software\\A\\B", 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS,
                            nullptr, &key, &disposition),
            LONG(ERROR_SUCCESS));
  EXPECT_EQ(disposition, REG_CREATED_NEW_KEY);
  const char text[] = "C:\\Folder";
  // sizeof counts the NUL too, so 10 bytes are stored for 9 characters.
  RegSetValueExA(key, "Value", 0, REG_SZ, reinterpret_cast<const BYTE*>(text), sizeof text);
  RegCloseKey(key);

  // Keys and value names are found whatever their letter case.
  ASSERT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "software\\a\\b", 0, KEY_ALL_ACCESS, &key), LONG(ERROR_SUCCESS));
  DWORD type = REG_NONE;
  DWORD size = 0;
  // Without a buffer the call succeeds and reports only type and size, which lets a caller
  // allocate the right amount before reading.
  EXPECT_EQ(RegQueryValueExA(key, "VALUE", nullptr, &type, nullptr, &size), LONG(ERROR_SUCCESS));
  EXPECT_EQ(type, REG_SZ);
  EXPECT_EQ(size, sizeof text);
  BYTE small[4];
  size = sizeof small;
  // Four bytes are too few for ten: the call fails, but size is still set to what is needed.
  EXPECT_EQ(RegQueryValueExA(key, "Value", nullptr, &type, small, &size), LONG(ERROR_MORE_DATA));
  EXPECT_EQ(size, sizeof text);
  EXPECT_EQ(RegQueryValueExA(key, "Other", nullptr, &type, nullptr, &size), LONG(ERROR_FILE_NOT_FOUND));
  // "A" still contains "B", and a key with subkeys can't be deleted.
  EXPECT_EQ(RegDeleteKeyA(HKEY_CURRENT_USER, "Software\\A"), LONG(ERROR_ACCESS_DENIED)) << "has a subkey";
  RegCloseKey(key);
  EXPECT_EQ(win32shim::OpenRegistryKeyCount(), 0u);
}

TEST(NativeCodePage, Windows1250RoundTrip) {
  // Hungarian letters that differ from Latin-1, and bytes the code page leaves undefined.
  const char text[] = "\xF5\xFB\xD5\xDB\xE1\x8A\x81";
  const std::u16string expected = u"\u0151\u0171\u0150\u0170\u00E1\u0160\u0081";
  WCHAR wide[16] = {};
  // A length of -1 means up to and including the NUL, so seven letters give a count of 8.
  ASSERT_EQ(MultiByteToWideChar(CP_ACP, 0, text, -1, wide, 16), 8);
  EXPECT_EQ(std::u16string(wide), expected);

  std::string all;
  // Starts at 1 because a zero byte would end the string. The 255 values and the NUL make the 256
  // expected below.
  for (int b = 1; b < 256; ++b) all += char(b);
  std::vector<WCHAR> allWide(256);
  ASSERT_EQ(MultiByteToWideChar(CP_ACP, 0, all.c_str(), -1, allWide.data(), 256), 256);
  std::string back(256, '\0');
  // Starts as TRUE, so the check for FALSE passes only if the call really writes the flag.
  BOOL usedDefault = TRUE;
  ASSERT_EQ(WideCharToMultiByte(CP_ACP, 0, allWide.data(), -1, back.data(), 256, nullptr, &usedDefault), 256);
  // c_str() stops at the NUL that fills the last of the 256 bytes, leaving the 255 to compare.
  EXPECT_EQ(back.c_str(), all);
  EXPECT_FALSE(usedDefault);

  // Greek capital omega has no place in Windows-1250, so it becomes "?" and the flag reports the
  // replacement.
  const WCHAR greek[] = {0x03A9, 0};
  char out[2];
  WideCharToMultiByte(CP_ACP, 0, greek, -1, out, 2, nullptr, &usedDefault);
  EXPECT_EQ(out[0], '?');
  EXPECT_TRUE(usedDefault);
}

}  // namespace
