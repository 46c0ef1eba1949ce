// pkr: lists, tests or extracts an ACE archive through the library's own entry
// points, one line per entry, with the library's result code as exit status;
// creates one with the packager's writer. A command line it cannot take ends
// with the usage and exit code 2, as command-line tools do.
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "pack/ace/archive_writer.h"
#include "pack/create.h"
#include "pack/output_file.h"
#include "pack/progress.h"
#include "pack/read_back.h"
#include "pkr/unace.h"

using namespace ace_abi;

namespace {

// Serves both the line on_error prints for an entry and the closing line in main; codes without a
// text of their own end as "error".
const char* describe(int32_t code) {
  switch (code) {
    case kOk: return "ok";
    case kErrMemory: return "out of memory";
    case kErrFiles: return "an entry was refused (encrypted, unknown method, or unsafe name)";
    case kErrFound: return "archive not found or not an ACE archive";
    case kErrFull: return "disk full";
    case kErrOpen: return "a file could not be opened or created";
    case kErrRead: return "read error: truncated archive or missing volume";
    case kErrWrite: return "write error";
    case kErrParams: return "bad parameters";
    case kErrCrc: return "CRC error: the archive is damaged";
    case kErrUserCancel: return "cancelled";
    default: return "error";
  }
}

// The callbacks receive nothing but the notice, so they reach the progress display through this
// pointer. main sets it before any command runs, and the object lives until main returns.
pack::Progress* g_progress = nullptr;

const char* method_name(uint32_t method) {
  switch (method) {
    case 0: return "stored";
    case 1: return "lz77";
    case 2: return "blocked";
    default: return "unknown";
  }
}

// Receives every state notice of a run and always answers yes, so it never cancels one. Notices
// other than the ones tested below, such as the start of the archive, print nothing.
int ACE_API on_state(Notice* notice) {
  // Null in the archive's start notice, so it may be used only in the branches for a single entry.
  const FileData* file = notice->fileData;
  // Progress leaves before Clear, so the display is wiped only for other notices, which may print
  // a line.
  if (notice->kind == kKindProgress && notice->progress) {
    g_progress->Update(notice->progress->totalProcessedSize, notice->progress->totalSize);
    return kAnswerYes;
  }
  g_progress->Clear();
  // Test and extract send the same start notice for each entry; without the check on the operation
  // they would print the listing as well.
  if (notice->kind == kKindArchivedFile && notice->code == kStateStartFile && notice->operation == kOperationList) {
    std::printf("%12u %12u %-8s %s%s\n", file->originalSize, file->packedSize, method_name(file->method), file->name,
                file->attributes & 0x10 ? "\\" : "");
  } else if (notice->kind == kKindCrcCheck && notice->code == kStateEndCrcCheck) {
    // Goes to stdout for good and bad entries alike; for a bad one the library then calls
    // on_error, which adds a line on stderr.
    std::printf("%-9s %s\n", notice->crcOk ? "ok" : "CRC error", file->name);
  }
  return kAnswerYes;
}

// Answering yes makes the run go on with the next entry after a failure. The failure is not lost:
// the library returns the first one recorded as the result of the whole call.
int ACE_API on_error(Notice* notice) {
  const char* name = notice->fileData && notice->fileData->name ? notice->fileData->name : "";
  g_progress->Clear();
  std::fprintf(stderr, "pkr: %s: %s\n", name, describe(int32_t(notice->code)));
  return kAnswerYes;
}

// The library asks before it replaces an existing path, so this yes makes extract overwrite
// without a prompt.
int ACE_API on_request(Notice*) { return kAnswerYes; }

constexpr int kUsage = 2;

int usage() {
  std::fprintf(stderr,
               "usage: pkr list ARCHIVE | pkr test ARCHIVE | pkr extract ARCHIVE DEST\n"
               "       pkr create [--level 0..5] ARCHIVE PATH...\n"
               "  create stores each PATH by its own name, a folder with everything below it;\n"
               "  a folder written DIR/ stores only what lies below it. Level %u is the default.\n",
               pack::kDefaultLevel);
  return kUsage;
}

namespace fs = std::filesystem;

// Takes the first path as the archive and the others as its contents. The exit code is kOk, the
// usage code, or one chosen from the type of the exception.
int create(int argc, char** argv) {
  pack::ArchiveOptions options;
  std::vector<fs::path> paths;
  for (int i = 2; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--level") {
      if (i + 1 == argc) return usage();
      const std::string level = argv[++i];
      // Accepts a single digit up to kMaxLevel, so "10" fails on its length. The test against '0'
      // comes first because the unsigned difference would wrap below it.
      if (level.size() != 1 || level[0] < '0' || unsigned(level[0] - '0') > pack::kMaxLevel) return usage();
      options.level = unsigned(level[0] - '0');
    } else if (arg.size() > 1 && arg[0] == '-' && paths.empty()) {
      // A leading dash means an unknown option only before the first path. After ARCHIVE, a name
      // such as "-old" is taken as a path, while --level is still recognised anywhere.
      return usage();
    } else {
      paths.push_back(arg);
    }
  }
  if (paths.size() < 2) return usage();
  // This has to be a copy, because the erase below shifts the other paths into its place.
  const fs::path archive = paths.front();
  paths.erase(paths.begin());
  try {
    std::vector<std::string> warnings;
    options.progress = [](uint64_t done, uint64_t total) { g_progress->Update(done, total); };
    const pack::Created created = pack::CreateArchive(archive, paths, options, warnings);
    g_progress->Done();
    for (const std::string& w : warnings) std::fprintf(stderr, "pkr: warning: %s\n", w.c_str());
    std::printf("%zu entries, %llu bytes -> %llu bytes\n", created.entries, (unsigned long long)created.original,
                (unsigned long long)created.packed);
    return kOk;
  } catch (const std::exception& e) {
    g_progress->Done();
    std::fprintf(stderr, "pkr: %s\n", e.what());
    // Stopped and ReadBackError have exit codes of their own, so a script can tell an interrupted
    // run or an internal fault from an ordinary failure.
    if (dynamic_cast<const pack::Stopped*>(&e)) return pack::kExitStopped;
    return dynamic_cast<const pack::ReadBackError*>(&e) ? pack::kExitReadBackFault : kErrOther;
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) return usage();
  pack::Progress progress;
  g_progress = &progress;
  if (std::strcmp(argv[1], "create") == 0) return create(argc, argv);
  const char* command = argv[1];
  const char* archive = argv[2];

  InitRecord init{};
  init.maxArchiveScanBytes = 0x1FFFF;
  // 0x2FFFF lies between the library's limits of 0x1000 and 0x100000, so it is used unchanged.
  init.fileBufferSize = 0x2FFFF;
  init.errorCallback = on_error;
  init.requestCallback = on_request;
  init.stateCallback = on_state;
  // Must come before the calls below, which return kErrParams until the library is initialised.
  // The record is copied, so later changes to init would have no effect.
  ACEInitDll(&init);

  static const char kAll[] = "*";
  static const char kNone[] = "";
  int32_t result;
  // The exact argument count is part of each match, so a surplus argument ends in the usage
  // instead of being ignored.
  if (std::strcmp(command, "list") == 0 && argc == 3) {
    ListRecord list{};
    list.files.fileList = kAll;
    list.files.excludeList = kNone;
    result = ACEList(archive, &list);
  } else if (std::strcmp(command, "test") == 0 && argc == 3) {
    TestRecord test{};
    test.files.fileList = kAll;
    test.files.excludeList = kNone;
    result = ACETest(archive, &test);
  } else if (std::strcmp(command, "extract") == 0 && argc == 4) {
    ExtractRecord extract{};
    extract.files.fileList = kAll;
    extract.files.excludeList = kNone;
    // excludePath stays zero from the initialisation above, so entries keep their folders below
    // DEST.
    extract.destinationDir = argv[3];
    result = ACEExtract(archive, &extract);
  } else {
    return usage();
  }
  progress.Done();
  if (result != kOk) std::fprintf(stderr, "pkr: %s: %s (code %d)\n", archive, describe(result), result);
  // With several failed entries this is the code of the first, even if later ones came out well.
  return result;
}
