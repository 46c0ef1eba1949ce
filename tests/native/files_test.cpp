// The native file layer: Windows file calls over POSIX, with the target file
// system's case-insensitive names and Windows error numbers.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/errors.h"
#include "platform/win32.h"

namespace fs = std::filesystem;

namespace {

// Gives each test its own new directory and three ways to reach it: Put writes through the
// standard library with the exact spelling given, Win spells the same place with backslashes, and
// Open passes such a name to CreateFileA. Setting up through Put keeps the preparation independent
// of the calls being tested.
class FilesTest : public testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "morvik-files-XXXXXX").string();
    // mkdtemp replaces the six X characters in place, so it needs the string's own writable
    // buffer, and pattern holds the real name only after the call.
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    root_ = pattern;
  }
  void TearDown() override {
    std::error_code ignored;
    // Only two tests create Readonly.bin. In the others this call fails, and the error_code
    // overload drops that failure instead of throwing out of TearDown.
    fs::permissions(root_ / "Readonly.bin", fs::perms::owner_all, ignored);
    fs::remove_all(root_, ignored);
  }

  // The same place as the program names it: backslashes, optionally a drive.
  std::string Win(const std::string& relative, const std::string& drive = "") const {
    // A trailing slash in relative survives, so "Musics/" still names a folder in the program's
    // form. An empty relative gives the root with one backslash at its end, which the temporary
    // path test relies on.
    std::string path = drive + (root_ / relative).string();
    std::replace(path.begin(), path.end(), '/', '\\');
    return path;
  }

  void Put(const std::string& relative, const std::string& content) const {
    fs::create_directories((root_ / relative).parent_path());
    // The unnamed stream is destroyed at the end of this statement, so the content is flushed and
    // the file closed before the test's next call looks at it. An existing file of the same name
    // is replaced.
    std::ofstream(root_ / relative, std::ios::binary) << content;
  }

  // Fixes the sharing mode and attributes so that only access and disposition vary between cases.
  // The caller owns the handle and has to close it.
  static HANDLE Open(const std::string& path, DWORD access, DWORD disposition) {
    return CreateFileA(path.c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                       disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
  }

  fs::path root_;
};

// A path that is found comes back in the spelling on disk, with its trailing slash kept. One that
// isn't found keeps the spelling asked for, as "Samples/missing.raw" does, so a file about to be
// created gets the name the program chose.
TEST_F(FilesTest, NamesMatchWithoutRegardToLetterCase) {
  Put("Samples/PIANO.RAW", "p");
  Put("Musics/Menu.IT", "m");
  Put("Themes/Egypt/x", "e");
  struct Case {
    std::string asked, found;
  } cases[] = {
      {"samples/", "Samples/"},
      {"samples/piano.raw", "Samples/PIANO.RAW"},
      {"Musics/Menu.it", "Musics/Menu.IT"},
      {"themes/egypt/", "Themes/Egypt/"},
      {"Samples/missing.raw", "Samples/missing.raw"},
      {"nowhere/Menu.it", "nowhere/Menu.it"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(win32shim::PosixPathFromWin32(Win(c.asked).c_str()), (root_ / c.found).string()) << c.asked;
  }
  // A drive letter stands for the root of the single tree.
  EXPECT_EQ(win32shim::PosixPathFromWin32(Win("musics/menu.it", "C:").c_str()),
            (root_ / "Musics/Menu.IT").string());
  // An exact name wins over one that differs only in case.
  Put("Samples/piano.raw", "q");
  // Samples now holds both PIANO.RAW and piano.raw, so this needs a host file system that tells
  // the two apart.
  EXPECT_EQ(win32shim::PosixPathFromWin32(Win("Samples/piano.raw").c_str()),
            (root_ / "Samples/piano.raw").string());
}

// The error number depends on which part of the path fails. A missing last part is
// ERROR_FILE_NOT_FOUND and a missing earlier part ERROR_PATH_NOT_FOUND, so "NoFolder/" gives the
// first and "NoFolder/Sub/" the second. An existing file followed by a backslash is an invalid
// name, but as a parent of something else it counts as a missing path.
TEST_F(FilesTest, OpenFailuresCarryWindowsErrorNumbers) {
  Put("Musics/Menu.IT", "m");
  Put("Readonly.bin", "r");
  // Replaces the whole mode, so no write bit is left for owner, group or others.
  fs::permissions(root_ / "Readonly.bin", fs::perms::owner_read | fs::perms::group_read);
  struct Case {
    const char* what;
    std::string path;
    DWORD access, disposition, error;
  } cases[] = {
      {"missing file", Win("Musics/Nothing.it"), GENERIC_READ, OPEN_EXISTING, ERROR_FILE_NOT_FOUND},
      {"missing parent", Win("NoFolder/Menu.it"), GENERIC_READ, OPEN_EXISTING, ERROR_PATH_NOT_FOUND},
      {"missing parent on create", Win("NoFolder/new.bin"), GENERIC_WRITE, CREATE_ALWAYS, ERROR_PATH_NOT_FOUND},
      {"folder as a file", Win("Musics/"), GENERIC_READ | GENERIC_WRITE, OPEN_EXISTING, ERROR_ACCESS_DENIED},
      {"folder read only", Win("Musics"), GENERIC_READ, OPEN_EXISTING, ERROR_ACCESS_DENIED},
      {"missing folder named as folder", Win("NoFolder/"), GENERIC_READ, OPEN_EXISTING, ERROR_FILE_NOT_FOUND},
      {"missing folders named as folder", Win("NoFolder/Sub/"), GENERIC_READ, OPEN_EXISTING, ERROR_PATH_NOT_FOUND},
      {"file named as folder", Win("Musics/Menu.it/"), GENERIC_READ, OPEN_EXISTING, ERROR_INVALID_NAME},
      {"file as a parent", Win("Musics/Menu.it/x"), GENERIC_READ, OPEN_EXISTING, ERROR_PATH_NOT_FOUND},
      {"read-only file for writing", Win("readonly.bin"), GENERIC_READ | GENERIC_WRITE, OPEN_EXISTING,
       ERROR_ACCESS_DENIED},
      {"create new over existing", Win("Musics/menu.it"), GENERIC_WRITE, CREATE_NEW, ERROR_FILE_EXISTS},
  };
  for (const auto& c : cases) {
    // Neighbouring rows can expect the same number, as the two folder rows do. Clearing it first
    // proves that this open set it, not the one before.
    SetLastError(0);
    EXPECT_EQ(Open(c.path, c.access, c.disposition), INVALID_HANDLE_VALUE) << c.what;
    EXPECT_EQ(GetLastError(), c.error) << c.what;
  }
  // The same read-only file opens when only reading is asked for, so the refusal in the table
  // comes from the write access.
  HANDLE readable = Open(Win("READONLY.BIN"), GENERIC_READ, OPEN_EXISTING);
  EXPECT_NE(readable, INVALID_HANDLE_VALUE);
  EXPECT_TRUE(CloseHandle(readable));
}

// One file is carried through the whole test, so each step depends on the position and content the
// previous one left behind.
TEST_F(FilesTest, ReadWritePositionAndSize) {
  HANDLE file = Open(Win("data.bin"), GENERIC_READ | GENERIC_WRITE, CREATE_ALWAYS);
  ASSERT_NE(file, INVALID_HANDLE_VALUE);
  // A newly created file leaves ERROR_SUCCESS behind, in contrast to the OPEN_ALWAYS call further
  // down, which succeeds and still reports ERROR_ALREADY_EXISTS.
  EXPECT_EQ(GetLastError(), ERROR_SUCCESS);
  DWORD count = 0;
  EXPECT_TRUE(WriteFile(file, "0123456789", 10, &count, nullptr));
  EXPECT_EQ(count, 10u);
  EXPECT_EQ(SetFilePointer(file, 4, nullptr, FILE_BEGIN), 4u);
  // Overwrites bytes 4 and 5, turning the content into "0123ab6789" without changing its length of
  // 10.
  EXPECT_TRUE(WriteFile(file, "ab", 2, &count, nullptr));
  // Three back from the end is 10 - 3 = 7, and one on from there is 8. The size query that follows
  // must not depend on the position.
  EXPECT_EQ(SetFilePointer(file, -3, nullptr, FILE_END), 7u);
  EXPECT_EQ(SetFilePointer(file, 1, nullptr, FILE_CURRENT), 8u);
  EXPECT_EQ(GetFileSize(file, nullptr), 10u);

  // Reading across the end is a short count, not a failure.
  char buffer[16] = {};
  // Sixteen bytes are asked for at position 8 of 10, so two arrive.
  EXPECT_TRUE(ReadFile(file, buffer, sizeof buffer, &count, nullptr));
  EXPECT_EQ(count, 2u);
  EXPECT_EQ(std::string(buffer, 2), "89");
  EXPECT_EQ(SetFilePointer(file, 0, nullptr, FILE_BEGIN), 0u);
  EXPECT_TRUE(ReadFile(file, buffer, 10, &count, nullptr));
  EXPECT_EQ(std::string(buffer, count), "0123ab6789");

  // INVALID_SET_FILE_POINTER can also be the low half of a valid position, so the error number is
  // checked along with the return value.
  EXPECT_EQ(SetFilePointer(file, -1, nullptr, FILE_BEGIN), INVALID_SET_FILE_POINTER);
  EXPECT_EQ(GetLastError(), ERROR_NEGATIVE_SEEK);
  // With a high half supplied, the distance is a 64-bit value made of both parts, here 0 and 5.
  LONG high = 0;
  EXPECT_EQ(SetFilePointer(file, 5, &high, FILE_BEGIN), 5u);
  EXPECT_TRUE(CloseHandle(file));

  // A closed handle is no handle at all.
  EXPECT_FALSE(CloseHandle(file));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
  EXPECT_FALSE(ReadFile(file, buffer, 1, &count, nullptr));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
  EXPECT_EQ(GetFileSize(INVALID_HANDLE_VALUE, nullptr), INVALID_FILE_SIZE);

  // Opening again with other dispositions.
  file = Open(Win("DATA.BIN"), GENERIC_WRITE, OPEN_ALWAYS);
  EXPECT_EQ(GetLastError(), ERROR_ALREADY_EXISTS);
  EXPECT_FALSE(ReadFile(file, buffer, 1, &count, nullptr)) << "opened for writing only";
  EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
  CloseHandle(file);
  // Succeeds only on a file that exists and is opened for writing; the ten bytes are gone as soon
  // as the open returns.
  file = Open(Win("data.bin"), GENERIC_WRITE, TRUNCATE_EXISTING);
  EXPECT_EQ(GetFileSize(file, nullptr), 0u);
  CloseHandle(file);
}

TEST_F(FilesTest, FoldersAndDeletion) {
  EXPECT_TRUE(CreateDirectoryA(Win("Install").c_str(), nullptr));
  // "install" and "Install" are one folder here, so the second creation must fail even where the
  // host would allow both.
  EXPECT_FALSE(CreateDirectoryA(Win("install").c_str(), nullptr));
  EXPECT_EQ(GetLastError(), ERROR_ALREADY_EXISTS);
  EXPECT_FALSE(CreateDirectoryA(Win("a/b").c_str(), nullptr)) << "one level at a time";
  EXPECT_EQ(GetLastError(), ERROR_PATH_NOT_FOUND);
  // Compared for equality, so a folder must carry the directory bit and no other.
  EXPECT_EQ(GetFileAttributesA(Win("INSTALL").c_str()), FILE_ATTRIBUTE_DIRECTORY);

  Put("Install/Temp.ace", "t");
  // INVALID_FILE_ATTRIBUTES has all bits set, so this check also fails if the file isn't found.
  EXPECT_EQ(GetFileAttributesA(Win("install/temp.ace").c_str()) & FILE_ATTRIBUTE_DIRECTORY, 0u);
  // The order matters from here on: the folder can't be removed while Temp.ace is in it,
  // DeleteFileA refuses folders, and only after the file is deleted does the last RemoveDirectoryA
  // succeed.
  EXPECT_FALSE(RemoveDirectoryA(Win("install").c_str()));
  EXPECT_EQ(GetLastError(), ERROR_DIR_NOT_EMPTY);
  EXPECT_FALSE(DeleteFileA(Win("install").c_str()));
  EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
  EXPECT_TRUE(DeleteFileA(Win("install/temp.ace").c_str()));
  EXPECT_FALSE(DeleteFileA(Win("install/temp.ace").c_str()));
  EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(GetFileAttributesA(Win("gone/x").c_str()), INVALID_FILE_ATTRIBUTES);
  EXPECT_EQ(GetLastError(), ERROR_PATH_NOT_FOUND);
  EXPECT_TRUE(RemoveDirectoryA(Win("install").c_str()));

  Put("Readonly.bin", "r");
  fs::permissions(root_ / "Readonly.bin", fs::perms::owner_read);
  // A file without write permission shows as read-only, and deleting it must then be refused.
  // POSIX alone would allow the deletion, because unlink looks at the permissions of the folder,
  // not of the file.
  EXPECT_EQ(GetFileAttributesA(Win("readonly.bin").c_str()), FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_ARCHIVE);
  EXPECT_FALSE(DeleteFileA(Win("readonly.bin").c_str()));
  EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
}

// The current directory belongs to the whole process. It is saved first and restored last, so that
// later tests don't start inside a folder that TearDown removes.
TEST_F(FilesTest, CurrentDirectoryAndFullPaths) {
  Put("Game/setup.exe", "s");
  char saved[MAX_PATH];
  ASSERT_GT(GetCurrentDirectoryA(MAX_PATH, saved), 0u);

  EXPECT_FALSE(SetCurrentDirectoryA(Win("nothing").c_str()));
  EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
  // The path exists but is a file, which gives ERROR_DIRECTORY; a name that doesn't exist gives
  // ERROR_FILE_NOT_FOUND.
  EXPECT_FALSE(SetCurrentDirectoryA(Win("game/setup.exe").c_str()));
  EXPECT_EQ(GetLastError(), ERROR_DIRECTORY);
  ASSERT_TRUE(SetCurrentDirectoryA(Win("GAME").c_str()));
  char cwd[MAX_PATH];
  DWORD length = GetCurrentDirectoryA(MAX_PATH, cwd);
  // The folder was entered as "GAME" but is reported as spelled on disk.
  EXPECT_EQ(std::string(cwd, length), Win("Game"));
  // On success the result is the length without the NUL; when the buffer is too small it is the
  // size needed with the NUL, hence one more.
  EXPECT_EQ(GetCurrentDirectoryA(2, cwd), length + 1) << "too small: the size needed";
  EXPECT_EQ(GetFileAttributesA("SETUP.EXE") & FILE_ATTRIBUTE_DIRECTORY, 0u);

  char full[MAX_PATH];
  LPSTR filePart = nullptr;
  // The path is worked out as text: "sub" doesn't exist yet is cancelled by "..", and "Setup.exe"
  // keeps its capital although the disk has "setup.exe". filePart points at the last part inside
  // full.
  length = GetFullPathNameA("sub\\..\\.\\Setup.exe", MAX_PATH, full, &filePart);
  EXPECT_EQ(std::string(full, length), Win("Game/Setup.exe"));
  ASSERT_NE(filePart, nullptr);
  EXPECT_STREQ(filePart, "Setup.exe");
  // The backslash at the end is kept and leaves no last part, so filePart must be reset to null
  // instead of keeping its earlier value.
  length = GetFullPathNameA("C:\\a\\b\\..\\c\\", MAX_PATH, full, &filePart);
  EXPECT_EQ(std::string(full, length), "C:\\a\\c\\");
  EXPECT_EQ(filePart, nullptr);

  ASSERT_TRUE(SetCurrentDirectoryA(saved));
}

TEST_F(FilesTest, TemporaryPathEnvironmentAndModulePath) {
  const char* old = std::getenv("TMPDIR");
  // Copied at once, because setenv may invalidate the pointer from getenv. Afterwards old only
  // tells whether the variable was set.
  std::string saved = old ? old : "";
  char path[MAX_PATH];

  setenv("TMPDIR", root_.c_str(), 1);
  DWORD length = GetTempPathA(MAX_PATH, path);
  EXPECT_EQ(std::string(path, length), Win("") );
  unsetenv("TMPDIR");
  length = GetTempPathA(MAX_PATH, path);
  EXPECT_EQ(std::string(path, length), "\\tmp\\");
  // The path "\\tmp\\" has 5 characters, so 6 are needed with the NUL.
  EXPECT_EQ(GetTempPathA(3, path), 6u);
  if (old) setenv("TMPDIR", saved.c_str(), 1);

  setenv("MorvikTestVar", "value", 1);
  char value[16];
  // Lookup ignores case. The result is 5 without the NUL when the value fits, and 6 with it when
  // only 3 bytes are offered.
  EXPECT_EQ(GetEnvironmentVariableA("MORVIKTESTVAR", value, sizeof value), 5u);
  EXPECT_STREQ(value, "value");
  EXPECT_EQ(GetEnvironmentVariableA("morviktestvar", value, 3), 6u);
  unsetenv("MorvikTestVar");
  // A result of 0 could also mean an empty value, so the last error has to confirm that the
  // variable is missing.
  EXPECT_EQ(GetEnvironmentVariableA("MorvikTestVar", value, sizeof value), 0u);
  EXPECT_EQ(GetLastError(), ERROR_ENVVAR_NOT_FOUND);

  length = GetModuleFileNameA(nullptr, path, MAX_PATH);
  ASSERT_GT(length, 0u);
  EXPECT_NE(GetFileAttributesA(path), INVALID_FILE_ATTRIBUTES);
  // A buffer that is too small gets a cut path: three characters and a NUL, with the buffer's own
  // size returned. The two strings below are equal only if the NUL stands at index 3.
  EXPECT_EQ(GetModuleFileNameA(nullptr, path, 4), 4u);
  EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
  EXPECT_EQ(std::string(path), std::string(path, 3));
}

// Codes with a text of their own show it; others, such as 87 and 223, fall back to "I/O error" and
// the number.
TEST(IoErrorTest, NumbersGiveTheirTexts) {
  struct Case {
    int code;
    const char* text;
  } cases[] = {
      {2, "File not found"},        {3, "Invalid filename"},
      {4, "Too many open files"},   {5, "File access denied"},
      {100, "Read beyond end of file"}, {101, "Disk full"},
      {87, "I/O error 87"},         {223, "I/O error 223"},
  };
  for (const auto& c : cases) {
    IoError error(c.code);
    EXPECT_STREQ(error.what(), c.text);
    EXPECT_EQ(error.code(), c.code);
  }
  EXPECT_STREQ(OutOfMemoryError().what(), "Out of memory");

  // CheckIo is given no code, so it has to take the number from the last error, here 5, and raise
  // the matching text.
  SetLastError(ERROR_ACCESS_DENIED);
  try {
    CheckIo(false);
    FAIL() << "no error raised";
  } catch (const std::exception& e) {
    EXPECT_STREQ(e.what(), "File access denied");
  }
}

}  // namespace
