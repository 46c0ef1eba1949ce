// libFuzzer target: the whole ACEExtract path on an archive file, into a
// fresh folder; afterwards nothing may exist beside that folder and the archive.
#include <dirent.h>
#include <ftw.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "pkr/unace.h"
#include "contract/installer.h"

namespace {

// Empty until init_once has made the folder, so it also marks whether the library is initialised;
// later runs in the process share both.
std::string g_work;

int remove_entry(const char* path, const struct stat*, int, struct FTW*) { return remove(path); }

// FTW_DEPTH visits a folder after its contents, so remove finds it empty; FTW_PHYS keeps the walk
// from following symbolic links out of the tree.
void remove_tree(const std::string& path) { nftw(path.c_str(), remove_entry, 16, FTW_DEPTH | FTW_PHYS); }

int count_entries(const std::string& path) {
  int n = 0;
  if (DIR* dir = opendir(path.c_str())) {
    while (dirent* e = readdir(dir))
      if (std::strcmp(e->d_name, ".") && std::strcmp(e->d_name, "..")) ++n;
    closedir(dir);
  }
  return n;
}

int ACE_API answer_yes(ace_abi::Notice*) { return ace_abi::kAnswerYes; }

void init_once() {
  if (!g_work.empty()) return;
  // A writable array, since mkdtemp replaces the X's in place.
  char pattern[] = "/tmp/pkr_fuzz_XXXXXX";
  g_work = mkdtemp(pattern);
  ace_abi::InitRecord init{};
  init.maxArchiveScanBytes = contract::kArchiveScanBytes;
  init.fileBufferSize = 0x1000;
  init.errorCallback = answer_yes;
  init.requestCallback = answer_yes;
  init.stateCallback = answer_yes;
  ACEInitDll(&init);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  init_once();
  const std::string archive = g_work + "/in.ace";
  const std::string dest = g_work + "/dest";
  FILE* f = std::fopen(archive.c_str(), "wb");
  if (!f) std::abort();
  std::fwrite(data, 1, size, f);
  std::fclose(f);

  ace_abi::ExtractRecord record{};
  record.files.fileList = "*";
  record.files.excludeList = "";
  record.destinationDir = dest.c_str();
  const int32_t result = ACEExtract(archive.c_str(), &record);
  // However broken the input, the result must be 0 to kErrOther, or kErrUserCancel; abort makes
  // libFuzzer report the input.
  if (result < 0 || (result > ace_abi::kErrOther && result != ace_abi::kErrUserCancel)) std::abort();
  // Only the archive and the destination may be there.
  if (count_entries(g_work) > 2) std::abort();
  // Keeps one run's files from meeting the next run's; in.ace stays, as "wb" truncates it.
  remove_tree(dest);

  ace_abi::TestRecord test{};
  test.files.fileList = "*";
  // The result is ignored, so this pass only shows up crashes and hangs.
  ACETest(archive.c_str(), &test);
  return 0;
}
