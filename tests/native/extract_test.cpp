// The extraction unit: its callback answers, the notices it relays, the
// records it hands the library, and starting the real library from its image.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <vector>

#include "extract/unacev2.h"
#include "tests/native/file_fixture.h"

namespace fs = std::filesystem;
using namespace unacev2;

namespace {

// One relayed notice in flat form, where kind decides what a and b hold: for kind 0 the total and
// the processed amount, for kind 1 the match result as 1 or 0 and a plain 0. The defaulted
// comparison lets a test check whole lists at once.
struct Relayed {
  std::string name;
  int kind;
  int32_t a, b;
  bool operator==(const Relayed&) const = default;
};

// Shared by the sinks and the tests, and it outlives each fixture, so SetUp empties it. A test
// that checks several cases must clear it between them, or earlier records would show up in the
// later comparisons.
std::vector<Relayed> relayed;

// Notices as the sink receives them: kind 0 a progress step, 1 a CRC result.
class RecordingSink : public ProgressSink {
 public:
  void Progress(const std::string& name, int32_t total, int32_t processed) override {
    relayed.push_back({name, 0, total, processed});
  }
  void CrcResult(const std::string& name, bool matched) override { relayed.push_back({name, 1, matched, 0}); }
};

// Points the callbacks at a RecordingSink for one test and away afterwards.
class ExtractCallbacks : public ::testing::Test {
 protected:
  void SetUp() override {
    relayed.clear();
    loader_.SetProgressSink(&sink_);
  }
  // The state callback gets only a notice, so it finds the sink through state that it shares with
  // the loader. sink_ dies with the fixture, so the pointer has to be withdrawn here.
  void TearDown() override { loader_.SetProgressSink(nullptr); }
  RecordingSink sink_;
  Loader loader_;
};

bool AllZero(const uint8_t* bytes, size_t n) {
  for (size_t i = 0; i < n; ++i)
    if (bytes[i]) return false;
  return true;
}

using fixture::ProgramPath;
using fixture::ReadAll;

// A fresh folder below the system's temporary folder.
fs::path FreshFolder(const std::string& name) {
  // The process id keeps parallel runs apart. Asking twice for one name within a run gives the
  // same path, emptied again by remove_all.
  fs::path dir = fs::temp_directory_path() / ("morvik-extract-" + name + "-" + std::to_string(getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir);
  return dir;
}

}  // namespace

TEST(ExtractAnswers, RequestAndErrorCallbacksAnswerByKind) {
  // Kinds 0 to 2 are the ones told apart; from 3 up both callbacks answer 2. The two large values
  // guard the comparison: read as signed, 0xFFFFFFFF would be -1 and could pass for a kind below
  // 3.
  struct Case {
    uint32_t kind;
    int request, error;
  } cases[] = {
      {0, 2, 0}, {1, 0, 0}, {2, 0, 0}, {3, 2, 2}, {7, 2, 2}, {8, 2, 2}, {0x7FFFFFFF, 2, 2}, {0xFFFFFFFF, 2, 2},
  };
  for (const Case& c : cases) {
    ace_abi::Notice notice{};
    notice.kind = c.kind;
    EXPECT_EQ(ExtractRequestCallback(&notice), c.request) << "request kind " << c.kind;
    EXPECT_EQ(ExtractErrorCallback(&notice), c.error) << "error kind " << c.kind;
  }
}

TEST_F(ExtractCallbacks, StateCallbackRelaysOnlyProgressAndCrcNotices) {
  ace_abi::FileData file{};
  file.name = "Themes\\City\\music_1.IT";
  ace_abi::ProgressData progress{};
  progress.totalProcessedSize = 300;
  progress.totalSize = 1200;
  // Kind and code must both fit: 7 with 0x420 gives a progress record, 8 with 0x430 a CRC record.
  // The other rows get one of the two wrong, or both, and expect an empty list, while the answer
  // to the library stays 0.
  struct Case {
    uint32_t kind, code;
    uintptr_t crcOk;
    std::vector<Relayed> expected;
  } cases[] = {
      {7, 0x420, 0, {{file.name, 0, 1200, 300}}},
      {8, 0x430, 1, {{file.name, 1, 1, 0}}},
      {8, 0x430, 0, {{file.name, 1, 0, 0}}},
      {7, 0x430, 0, {}},
      {7, 0x421, 0, {}},
      {8, 0x420, 1, {}},
      {8, 0x431, 1, {}},
      {1, 0x420, 0, {}},
      {0, 0x400, 0, {}},
      {0xFFFFFFFF, 0x420, 0, {}},
  };
  for (const Case& c : cases) {
    relayed.clear();
    ace_abi::Notice notice{};
    notice.kind = c.kind;
    notice.code = c.code;
    notice.fileData = &file;
    if (c.kind == 8)
      notice.crcOk = c.crcOk;
    else
      notice.progress = &progress;
    EXPECT_EQ(ExtractStateCallback(&notice), 0) << "kind " << c.kind << " code " << c.code;
    EXPECT_EQ(relayed, c.expected) << "kind " << c.kind << " code " << c.code;
  }
}

TEST_F(ExtractCallbacks, ProgressValuesPassUnchangedIncludingZeroAndNegative) {
  ace_abi::FileData file{};
  file.name = "a";
  ace_abi::ProgressData progress{};
  ace_abi::Notice notice{};
  notice.kind = 7;
  notice.code = 0x420;
  notice.fileData = &file;
  notice.progress = &progress;
  // Total and processed are both 0 here, and the step is still relayed. The list is not cleared
  // before the second call, so the check at the end sees both records in order.
  ExtractStateCallback(&notice);
  progress.totalSize = 0xFFFFFFFF;  // the low 32 bits, read as signed
  progress.totalProcessedSize = 5;
  ExtractStateCallback(&notice);
  EXPECT_EQ(relayed, (std::vector<Relayed>{{"a", 0, 0, 0}, {"a", 0, -1, 5}}));
}

TEST_F(ExtractCallbacks, StateCallbackAnswersYesWithoutHandlerOrFileAndKeepsExceptionsInside) {
  ace_abi::ProgressData progress{};
  ace_abi::Notice notice{};
  notice.kind = 7;
  notice.code = 0x420;
  notice.progress = &progress;
  // fileData is still null from the zero initialisation; the notice is relayed under an empty name
  // instead of being dropped.
  EXPECT_EQ(ExtractStateCallback(&notice), 0);
  EXPECT_EQ(relayed, (std::vector<Relayed>{{"", 0, 0, 0}}));

  loader_.SetProgressSink(nullptr);
  EXPECT_EQ(ExtractStateCallback(&notice), 0);

  // Static, so that the lambda below can write to it without a capture.
  static std::string reported;
  struct ThrowingSink : RecordingSink {
    void Progress(const std::string&, int32_t, int32_t) override { throw std::runtime_error("display failed"); }
  } throwing;
  loader_.SetProgressSink(&throwing);
  // The handler is global, so the old one is put back at the end for the tests that follow.
  auto savedHandler = CallbackExceptionHandler;
  CallbackExceptionHandler = [](std::exception_ptr e) {
    try {
      std::rethrow_exception(e);
    } catch (const std::exception& x) {
      reported = x.what();
    }
  };
  // The exception must end up in the handler and not leave the callback, whose answer is 0 as if
  // the sink had returned normally.
  EXPECT_EQ(ExtractStateCallback(&notice), 0);
  EXPECT_EQ(reported, "display failed");
  CallbackExceptionHandler = savedHandler;
  // The throwing sink is a local of this test and is gone before TearDown runs, so it is withdrawn
  // here.
  loader_.SetProgressSink(nullptr);
}

namespace {
// The captures copy the records, but the pointers inside are copied as pointers. What they point
// to is read after the call, so it has to outlive the call.
ace_abi::InitRecord seenInit;
ace_abi::ExtractRecord seenExtract;
std::string seenArchive;
int32_t ACE_API CaptureInit(ace_abi::InitRecord* r) {
  std::memcpy(&seenInit, r, sizeof seenInit);
  // An arbitrary value that the test looks for again as the result of InitExtractor, showing that
  // the library's code is passed on.
  return 77;
}
int32_t ACE_API CaptureExtract(const char* archive, ace_abi::ExtractRecord* r) {
  seenArchive = archive;
  std::memcpy(&seenExtract, r, sizeof seenExtract);
  return 9;
}
}  // namespace

TEST(ExtractRecords, InitRecordCarriesSettingsBufferTempDirAndCallbacks) {
  Loader loader;
  EntryPoints entries;
  entries.ACEInitDll = CaptureInit;
  loader.SetEntries(entries);
  // The empty folder comes second, so the pass also shows that the earlier folder does not linger
  // in the record.
  for (const std::string& temp : {std::string("\\tmp\\x\\"), std::string()}) {
    loader.SetTempDir(temp);
    // The pattern wipes what the previous pass captured. If the capture were not called, the
    // checks for zero would meet 0xAA bytes and fail.
    std::memset(&seenInit, 0xAA, sizeof seenInit);
    EXPECT_EQ(loader.InitExtractor(), 77);
    const ace_abi::InitRecord& r = seenInit;
    EXPECT_EQ(r.reserved0, 0u);
    EXPECT_EQ(r.maxArchiveScanBytes, 0x1FFFFu);
    EXPECT_EQ(r.fileBufferSize, 0x2FFFFu);
    EXPECT_NE(r.commentBuffer, nullptr);
    EXPECT_EQ(r.commentBufferSize, 8192u);
    EXPECT_EQ(r.commentState, 0u);
    if (temp.empty())
      EXPECT_EQ(r.tempDir, nullptr) << "an empty temporary folder gives null, not an empty text";
    else
      EXPECT_STREQ(r.tempDir, temp.c_str());
    EXPECT_EQ(r.infoCallback, nullptr);
    EXPECT_EQ(r.errorCallback, &ExtractErrorCallback);
    EXPECT_EQ(r.requestCallback, &ExtractRequestCallback);
    EXPECT_EQ(r.stateCallback, &ExtractStateCallback);
    EXPECT_TRUE(AllZero(r.reserved24, sizeof r.reserved24));
    EXPECT_TRUE(AllZero(r.reserved100, sizeof r.reserved100));
    EXPECT_TRUE(AllZero(r.reserved192, sizeof r.reserved192));
  }
}

TEST(ExtractRecords, ExtractRecordSelectsEveryFileWithFoldersIntoDestination) {
  Loader loader;
  EntryPoints entries;
  entries.ACEExtract = CaptureExtract;
  loader.SetEntries(entries);
  std::memset(&seenExtract, 0xAA, sizeof seenExtract);
  const char destination[] = "C:\\Program Files\\Morvik";
  EXPECT_EQ(loader.ExtractArchive("\\tmp\\temp.ace", destination), 9) << "the library's code comes back unchanged";
  const ace_abi::ExtractRecord& r = seenExtract;
  EXPECT_EQ(seenArchive, "\\tmp\\temp.ace");
  // EXPECT_STREQ tells null from an empty text, so the unused lists must be real empty strings,
  // unlike the temporary folder in the init record.
  EXPECT_STREQ(r.files.sourceDir, "");
  EXPECT_STREQ(r.files.fileList, "*");
  EXPECT_STREQ(r.files.excludeList, "");
  EXPECT_EQ(r.files.fullMatch, 0u);
  EXPECT_TRUE(AllZero(r.files.reserved16, sizeof r.files.reserved16));
  // This compares addresses, not text: the record has to carry the caller's own pointer.
  EXPECT_EQ(r.destinationDir, destination);
  EXPECT_EQ(r.excludePath, 0u) << "the stored folders are kept";
  EXPECT_STREQ(r.decryptPassword, "");
  EXPECT_TRUE(AllZero(r.reserved92, sizeof r.reserved92));
}

TEST(ExtractTempDir, EndsWithExactlyOneBackslash) {
  const char* saved = std::getenv("TMPDIR");
  // Copied before the loop, because setenv may invalidate the pointer that getenv returned.
  std::string keep = saved ? saved : "";
  for (const char* tmp : {"/var/tmp/morvik", "/var/tmp/morvik/"}) {
    setenv("TMPDIR", tmp, 1);
    // Both spellings give the same result: slashes become backslashes, and a closing one is added
    // only where it is lacking.
    EXPECT_EQ(Loader::GetTempDir(), "\\var\\tmp\\morvik\\") << tmp;
  }
  if (saved)
    setenv("TMPDIR", keep.c_str(), 1);
  else
    unsetenv("TMPDIR");
}

// A start that cannot write, a library without the entry points, the real start.
class ExtractStart : public ExtractCallbacks {};

TEST_F(ExtractStart, FailsWhenTheImageCannotBeWritten) {
  fs::path dir = FreshFolder("nowrite");
  // FreshFolder itself looks at TMPDIR, so the variable changes only after the folder exists.
  // "missing" is not created, so the image has no folder to be written to.
  setenv("TMPDIR", (dir / "missing").c_str(), 1);
  EXPECT_EQ(loader_.StartExtractor(), StartResult::NotWritten);
  EXPECT_FALSE(loader_.Loaded());
  unsetenv("TMPDIR");
  fs::remove_all(dir);
}

TEST_F(ExtractStart, RefusesALibraryWithoutTheEntryPoints) {
  fs::path dir = FreshFolder("noexports");
  fs::path other = "/lib/x86_64-linux-gnu/libz.so.1";
  if (!fs::exists(other)) GTEST_SKIP() << "no libz.so.1 to stand in for a foreign library";
  // A genuine shared library under the name the loader looks for: the file itself is loadable, so
  // the refusal comes from the absent entry points.
  fs::copy_file(other, dir / "pkr.dll");
  loader_.SetTempDir(ProgramPath(dir) + "\\");
  EXPECT_FALSE(loader_.LoadExtractor());
  EXPECT_FALSE(loader_.Loaded());
  EXPECT_EQ(loader_.Entries().ACEInitDll, nullptr);
  fs::remove_all(dir);
}

TEST_F(ExtractStart, StartsTheRealLibraryAndExtractsThroughIt) {
  fs::path dir = FreshFolder("start");
  // Set before the decoy folder is made, so FreshFolder places that one below dir. The decoy and
  // the written image still lie in different folders.
  setenv("TMPDIR", dir.c_str(), 1);
  // A decoy in the current folder must play no part.
  fs::path decoyDir = FreshFolder("decoy");
  std::ofstream(decoyDir / "pkr.dll") << "not a library";
  fs::path cwd = fs::current_path();
  // A load by bare file name could pick up the decoy from here. The start must succeed from this
  // folder, which shows that the full path is used.
  fs::current_path(decoyDir);

  ASSERT_EQ(loader_.StartExtractor(), StartResult::Started);
  fs::current_path(cwd);
  unsetenv("TMPDIR");

  EXPECT_EQ(loader_.TempDir().back(), '\\');
  EXPECT_EQ(loader_.ExtractorPath(), loader_.TempDir() + "pkr.dll");
  EXPECT_EQ(loader_.ExtractorPath().front(), '\\') << "an absolute path";
  // The file on disk must equal the embedded image byte for byte.
  const std::string written = ReadAll(dir / "pkr.dll");
  EXPECT_EQ(written, std::string(ExtractorImage.begin(), ExtractorImage.end()));
  EXPECT_TRUE(loader_.Loaded());
  const EntryPoints& entries = loader_.Entries();
  EXPECT_TRUE(entries.ACEInitDll && entries.ACEReadArchiveData && entries.ACEList && entries.ACETest &&
              entries.ACEExtract);

  // weakly_canonical accepts a path that does not exist, so an absent corpus leads to the message
  // below and not to an exception.
  const fs::path archive = fs::weakly_canonical(fs::path(MORVIK_CORPUS_DIR) / "ace/small/hello.ace");
  if (fs::exists(archive)) {
    fs::path out = FreshFolder("out");
    // The native library takes the system's own paths.
    const std::string outDir = out.string(), archivePath = archive.string();
    EXPECT_EQ(loader_.ExtractArchive(archivePath.c_str(), outDir.c_str()), ace_abi::kOk);
    EXPECT_TRUE(fs::exists(out / "HELLO"));
    ASSERT_FALSE(relayed.empty()) << "progress and CRC notices reach the handler";
    // The last notice must be the CRC result for the entry, with a match, and the first a progress
    // step; the number of steps between them is left open.
    EXPECT_EQ(relayed.back(), (Relayed{"HELLO", 1, 1, 0}));
    EXPECT_EQ(relayed.front().kind, 0);
    fs::remove_all(out);
  } else {
    std::printf("corpus absent: %s; extraction through the library not tried\n", archive.c_str());
  }

  // Deleting also unloads the library, so no entry point may be called after this.
  loader_.DeleteExtractorFile();
  EXPECT_FALSE(loader_.Loaded()) << "unloaded before the file is deleted";
  EXPECT_FALSE(fs::exists(dir / "pkr.dll"));
  fs::remove_all(dir);
  fs::remove_all(decoyDir);
}
