// Re-inserting sample files through the real Windows file calls: real modules
// from the corpus are taken apart as the package keeps them and repaired.
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "modules/restore_samples.h"
#include "platform/errors.h"
#include "tests/native/module_fixture.h"
#include "tests/wine/check.h"

namespace fs = std::filesystem;

namespace {

using namespace module_fixture;

// The corpus beside the checkout; the Z: drive maps to the POSIX root.
fs::path CorpusDir() {
  // With MORVIK_TOP unset this gives Z:\work\main\..\shared\corpus\it, which resolves to the
  // corpus folder next to main.
  const char* top = std::getenv("MORVIK_TOP");
  std::string path = std::string("Z:") + (top ? top : "/work/main") + "/../shared/corpus/it";
  std::replace(path.begin(), path.end(), '/', '\\');
  return path;
}

// A throwaway game folder below TEMP with the process id in its name, so two runs at once do not
// share files. The constructor only works out the path; Install builds the tree and the destructor
// removes it.
class InstallFolder {
 public:
  InstallFolder() {
    char temp[MAX_PATH];
    GetTempPathA(MAX_PATH, temp);
    root_ = fs::path(temp) / ("morvik-modules-" + std::to_string(GetCurrentProcessId()));
  }
  ~InstallFolder() { Clear(); }

  void Clear() {
    std::error_code ignored;
    // Windows will not delete a read-only file, and the read-only case in Failures leaves one, so
    // the attribute is reset before remove_all.
    if (fs::exists(Module())) SetFileAttributesA(Module().string().c_str(), FILE_ATTRIBUTE_NORMAL);
    fs::remove_all(root_, ignored);
  }
  void Install(const Bytes& module, const std::map<std::string, Bytes>& files) {
    // Clearing first keeps sample files of an earlier case from standing in for ones this case
    // leaves out.
    Clear();
    fs::create_directories(root_ / "Musics");
    fs::create_directories(root_ / "Samples");
    WriteAll(Module(), module);
    for (const auto& [name, data] : files) WriteAll(root_ / "Samples" / name, data);
  }
  fs::path Module() const { return root_ / "Musics" / "Menu.IT"; }
  fs::path Root() const { return root_; }

  // 0 and "" on success, else the failure's number and text.
  std::pair<int, std::string> Restore() {
    try {
      // The case differs from the names Install creates (Samples, Menu.IT), so the call relies on
      // Windows matching file names without regard to case. Only IoError becomes a result pair;
      // another exception type would leave this method.
      RestoreModuleSamples(root_.string() + "\\samples\\", root_.string() + "\\Musics\\Menu.it");
      return {0, ""};
    } catch (const IoError& e) {
      return {e.code(), e.what()};
    }
  }

 private:
  fs::path root_;
};

// Success shows as "0 " with the space still there, which is why the checks compare with that
// text.
std::string Show(const std::pair<int, std::string>& outcome) {
  return std::to_string(outcome.first) + " " + outcome.second;
}

void RoundTrip(InstallFolder& folder, const char* name) {
  Bytes module = ReadAll(CorpusDir() / name);
  std::string what = std::string("restores ") + name;
  if (!CHECK((std::string("reads ") + name).c_str(), !module.empty())) return;
  Split split = SplitModule(module);
  folder.Install(split.stripped, split.files);
  CHECK_EQ(what.c_str(), Show(folder.Restore()), "0 ");
  CHECK((what + " byte for byte").c_str(), ReadAll(folder.Module()) == split.original);
  // The second run gets the module just repaired, with no new Install between, so restoring must
  // leave a complete module unchanged.
  CHECK_EQ((what + " twice").c_str(), Show(folder.Restore()), "0 ");
  CHECK((what + " twice, byte for byte").c_str(), ReadAll(folder.Module()) == split.original);
}

void Failures(InstallFolder& folder) {
  Split split = SplitModule(ReadAll(CorpusDir() / "test_test.it"));
  // The cases below index both samples and expect work to stop at the second, so another count
  // would make their expectations meaningless.
  if (!CHECK("failure fixture", split.samples.size() == 2)) return;
  const auto& first = split.samples[0];
  // The module expected when the first sample is restored and the second fails: the stripped bytes
  // with dataSize bytes of the original copied in at the same dataOffset.
  Bytes firstRestored = split.stripped;
  std::copy_n(split.original.begin() + first.dataOffset, first.dataSize, firstRestored.begin() + first.dataOffset);

  auto files = split.files;
  files.erase("SMP01.RAW");
  folder.Install(split.stripped, files);
  CHECK_EQ("missing sample file", Show(folder.Restore()), "2 File not found");
  CHECK("missing sample file keeps the sample before", ReadAll(folder.Module()) == firstRestored);

  folder.Install(split.stripped, split.files);
  // With the whole folder gone the expected number is 3, not the 2 given for a single missing
  // file.
  fs::remove_all(folder.Root() / "Samples");
  CHECK_EQ("missing samples folder", Show(folder.Restore()), "3 Invalid filename");

  folder.Install(split.stripped, split.files);
  SetFileAttributesA(folder.Module().string().c_str(), FILE_ATTRIBUTE_READONLY);
  // A system run with administrative rights over POSIX files may write a
  // read-only file all the same; there the check says nothing.
  HANDLE probe = CreateFileA(folder.Module().string().c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                             FILE_ATTRIBUTE_NORMAL, nullptr);
  // A successful open for writing shows that the attribute is not enforced here, so the expected
  // refusal could not occur.
  if (probe != INVALID_HANDLE_VALUE) {
    CloseHandle(probe);
    std::printf("SKIP read-only module: this system lets a read-only file be written\n");
  } else {
    CHECK_EQ("read-only module", Show(folder.Restore()), "5 File access denied");
  }

  Bytes unnamed = split.stripped;
  // Only the second sample's name is blanked, in a copy, so split.stripped stays usable for the
  // next case.
  PutName(unnamed, split.samples[1], "");
  folder.Install(unnamed, split.files);
  CHECK_EQ("empty name with a positive length", Show(folder.Restore()), "5 File access denied");

  files = split.files;
  // One byte too many in the second sample's file. The module must then equal firstRestored, so
  // the first sample stays written and nothing of the second does.
  files["SMP01.RAW"].push_back(7);
  folder.Install(split.stripped, files);
  CHECK_EQ("sample file that would lengthen the module", Show(folder.Restore()), "223 I/O error 223");
  CHECK("the module keeps its size", ReadAll(folder.Module()) == firstRestored);
}

}  // namespace

int main() {
  // A missing corpus counts as skipped, not failed, so the exit code is 0.
  if (!fs::is_directory(CorpusDir())) {
    std::printf("SKIP modules: no module corpus at %s\n", CorpusDir().string().c_str());
    return 0;
  }
  InstallFolder folder;
  RoundTrip(folder, "TUTE.IT");
  RoundTrip(folder, "snipers.it");
  RoundTrip(folder, "data_test.it");
  Failures(folder);
  return check::failures();
}
