// pkr: lists, tests or extracts an ACE archive through the library's own entry
// points, one line per entry, with the library's result code as exit status.
#include <cstdio>
#include <cstring>

#include "pkr/unace.h"

using namespace ace_abi;

namespace {

// Serves both the codes of error notices and the results of the entry points; kErrOther falls to
// the default text.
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

const char* method_name(uint32_t method) {
  switch (method) {
    case 0: return "stored";
    case 1: return "lz77";
    case 2: return "blocked";
    default: return "unknown";
  }
}

// Listing prints a row as each entry starts, while the other operations print one when its CRC
// result arrives. Other notices pass silently, and the answer lets the operation go on.
int ACE_API on_state(Notice* notice) {
  const FileData* file = notice->fileData;
  if (notice->kind == kKindArchivedFile && notice->code == kStateStartFile && notice->operation == kOperationList) {
    std::printf("%12u %12u %-8s %s%s\n", file->originalSize, file->packedSize, method_name(file->method), file->name,
                file->attributes & 0x10 ? "\\" : "");
  } else if (notice->kind == kKindCrcCheck && notice->code == kStateEndCrcCheck) {
    // crcOk shares a union with the progress pointer, so it is read only after the kind has been
    // tested.
    std::printf("%-9s %s\n", notice->crcOk ? "ok" : "CRC error", file->name);
  }
  return kAnswerYes;
}

int ACE_API on_error(Notice* notice) {
  // Either pointer may be null, in which case the message carries an empty name.
  const char* name = notice->fileData && notice->fileData->name ? notice->fileData->name : "";
  std::fprintf(stderr, "pkr: %s: %s\n", name, describe(int32_t(notice->code)));
  return kAnswerYes;
}

// Agrees to overwrite questions, so extraction replaces existing files without asking the user.
int ACE_API on_request(Notice*) { return kAnswerYes; }

// Returns kErrParams, so a wrong command line exits with status 8.
int usage() {
  std::fprintf(stderr, "usage: pkr list ARCHIVE | pkr test ARCHIVE | pkr extract ARCHIVE DEST\n");
  return kErrParams;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) return usage();
  const char* command = argv[1];
  const char* archive = argv[2];

  // Value-initialising clears the fields not set below, leaving tempDir and infoCallback null. The
  // library has to be initialised before the calls further down, or they report bad parameters.
  InitRecord init{};
  init.maxArchiveScanBytes = 0x1FFFF;
  init.fileBufferSize = 0x2FFFF;
  init.errorCallback = on_error;
  init.requestCallback = on_request;
  init.stateCallback = on_state;
  ACEInitDll(&init);

  // The records hold only pointers to these lists, so the strings must outlive the calls.
  static const char kAll[] = "*";
  static const char kNone[] = "";
  int32_t result;
  // The argument count must be exact: "list" with a fourth argument falls through to the usage
  // text.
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
    // excludePath stays zero, which keeps the stored folders below the destination.
    ExtractRecord extract{};
    extract.files.fileList = kAll;
    extract.files.excludeList = kNone;
    extract.destinationDir = argv[3];
    result = ACEExtract(archive, &extract);
  } else {
    return usage();
  }
  // Comes on top of any messages from on_error and names the archive instead of an entry.
  if (result != kOk) std::fprintf(stderr, "pkr: %s: %s (code %d)\n", archive, describe(result), result);
  return result;
}
