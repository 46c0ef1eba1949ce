// The five entry points as the installer and the tool use them: records,
// callbacks, result codes, and what lands on disk.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "pkr/names.h"
#include "pkr/tool.h"
#include "pkr/unace.h"
#include "tests/native/ace_fixture.h"
#include "contract/installer.h"

namespace fs = std::filesystem;
using namespace ace_abi;
using ace_fixture::Bytes;

namespace {

const fs::path kCorpus = fs::path(MORVIK_CORPUS_DIR) / "ace";

// A macro and not a function, because GTEST_SKIP returns from the function it stands in, which
// must be the test body itself.
#define REQUIRE_CORPUS() \
  if (!fs::exists(kCorpus)) GTEST_SKIP() << "corpus not found at " << kCorpus

Bytes read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), {});
}

// Replaces an existing file but creates no folders: the parent must be there already.
void write_file(const fs::path& path, const Bytes& data) {
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(data.data()), std::streamsize(data.size()));
}

// What the callbacks saw during one call.
struct Seen {
  // The name is copied into a string, so the record does not depend on the notice once the
  // callback has returned.
  struct Progress {
    std::string name;
    uint64_t processed, total;
  };
  std::vector<Progress> progress;
  std::vector<std::pair<std::string, bool>> crc;
  std::vector<uint64_t> processed_before_crc;  // what the last progress notice said before each CRC result
  std::vector<std::pair<uint32_t, uint32_t>> errors;    // kind, code
  std::vector<ace::Cause> causes;                       // of each error
  std::vector<std::pair<uint32_t, uint32_t>> requests;  // kind, code
  std::vector<std::string> listed;
  // Both answers start as yes: replace existing files, and go on after an error. Assigning a new
  // Seen resets them, so a test sets its answer after that reset.
  int request_answer = kAnswerYes;
  int error_answer = kAnswerYes;
};
// The callbacks receive nothing but the notice, so they find their record through this global.
// Tests clear the record by assignment, which keeps the pointer valid.
Seen* g_seen = nullptr;

// Keeps three kinds of notice and ignores the rest; answering yes lets the operation continue.
int ACE_API on_state(Notice* n) {
  if (n->kind == kKindProgress && n->code == kStateProgress)
    g_seen->progress.push_back({n->fileData->name, n->progress->totalProcessedSize, n->progress->totalSize});
  // Stores the progress reached at this moment as well, because the separate lists would not show
  // whether a progress notice came before or after the CRC result.
  if (n->kind == kKindCrcCheck && n->code == kStateEndCrcCheck) {
    g_seen->crc.push_back({n->fileData->name, n->crcOk != 0});
    g_seen->processed_before_crc.push_back(g_seen->progress.empty() ? 0 : g_seen->progress.back().processed);
  }
  // The check of the operation keeps extraction and testing from adding to the list.
  if (n->kind == kKindArchivedFile && n->code == kStateStartFile && n->operation == kOperationList)
    g_seen->listed.push_back(n->fileData->name);
  return kAnswerYes;
}
// Reads the cause while the callback is still running, so the library must have recorded the
// failure before it reports it.
int ACE_API on_error(Notice* n) {
  g_seen->errors.push_back({n->kind, n->code});
  g_seen->causes.push_back(pkr::last_failure().cause);
  return g_seen->error_answer;
}
int ACE_API on_request(Notice* n) {
  g_seen->requests.push_back({n->kind, n->code});
  return g_seen->request_answer;
}

// Initialises the library as the installer does.
class Pkr : public ::testing::Test {
 protected:
  void SetUp() override {
    // Set before the library is given the callbacks, which use the pointer without checking it.
    g_seen = &seen;
    InitRecord init{};
    init.maxArchiveScanBytes = contract::kArchiveScanBytes;
    init.fileBufferSize = contract::kFileBufferSize;
    init.errorCallback = on_error;
    init.requestCallback = on_request;
    init.stateCallback = on_state;
    ASSERT_EQ(ACEInitDll(&init), kOk);
    dir = fs::temp_directory_path() / ("pkr_test_" + std::to_string(::getpid()) + "_" +
                                       ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir);
    fs::create_directories(dir);
    // Not created here: extraction has to make the destination itself. Tests that need something
    // in it beforehand create it themselves.
    dest = dir / "dest";
  }
  void TearDown() override { fs::remove_all(dir); }

  // Selects all entries, excludes none and gives an empty password. The path strings belong to the
  // arguments, which outlive the call.
  int32_t extract(const fs::path& archive, const fs::path& to) {
    ExtractRecord r{};
    static const char kEmpty[] = "", kAll[] = "*";
    r.files.sourceDir = kEmpty;
    r.files.fileList = kAll;
    r.files.excludeList = kEmpty;
    r.destinationDir = to.c_str();
    r.decryptPassword = kEmpty;
    return ACEExtract(archive.c_str(), &r);
  }
  // The archive lies beside the destination, not in it, so tree(dest) shows extracted files alone.
  // Each call overwrites the archive of the one before.
  int32_t extract(const Bytes& archive) {
    write_file(dir / "a.ace", archive);
    return extract(dir / "a.ace", dest);
  }

  // Every file below `root`, relative, with '/' separators.
  std::map<std::string, Bytes> tree(const fs::path& root) {
    // Folders leave no trace in the map, so tests that care about an empty folder check for it
    // separately. A root that does not exist throws and fails the test.
    std::map<std::string, Bytes> files;
    for (auto& e : fs::recursive_directory_iterator(root))
      if (e.is_regular_file()) files[fs::relative(e.path(), root).generic_string()] = read_file(e.path());
    return files;
  }

  Seen seen;
  fs::path dir, dest;
};

TEST_F(Pkr, ExtractsEveryCorpusArchiveWithItsFolders) {
  REQUIRE_CORPUS();
  const fs::path sharp = kCorpus / "sharpcompress";
  const std::map<std::string, Bytes> three = {{"exe/test.exe", read_file(sharp / "Original/exe/test.exe")},
                                              {"jpg/test.jpg", read_file(sharp / "Original/jpg/test.jpg")},
                                              {"Tect.txt.txt", read_file(sharp / "Original/Tect.txt.txt")}};
  // The split archive holds the same three files, but the text file is stored under a shorter
  // name.
  auto split = three;
  split["Tect.txt"] = split["Tect.txt.txt"];
  split.erase("Tect.txt.txt");
  const std::pair<const char*, std::map<std::string, Bytes>> cases[] = {
      {"sharpcompress/Ace.method1.ace", three},
      {"sharpcompress/Ace.method1-solid.ace", three},
      {"sharpcompress/Ace.method2.ace", three},
      {"sharpcompress/Ace.method2-solid.ace", three},
      {"sharpcompress/Ace.store.ace", three},
      {"sharpcompress/Ace.store.split.ace", split},
      {"sharpcompress/Ace.store.largefile.ace", {{"alice29.txt", read_file(sharp / "Original/alice29.txt")}}},
      {"unarc-rs/license1.ace", {{"LICENSE", read_file(kCorpus / "unarc-rs/Original/LICENSE")}}},
      {"unarc-rs/license2.ace", {{"LICENSE", read_file(kCorpus / "unarc-rs/Original/LICENSE")}}},
      {"small/hello.ace", {{"HELLO", Bytes({'H', 'e', 'l', 'l', 'o', ',', ' ', 'w', 'o', 'r', 'l', 'd', '!', '\n'})}}},
      {"small/empty-file.ace", {{"empty.txt", {}}}},
  };
  for (const auto& [archive, expected] : cases) {
    SCOPED_TRACE(archive);
    // Each archive gets a folder named after it without the last extension, so
    // "Ace.store.split.ace" goes to "Ace.store.split" and no case sees another's files.
    const fs::path to = dir / fs::path(archive).stem();
    seen = Seen{};
    EXPECT_EQ(extract(kCorpus / archive, to), kOk);
    EXPECT_EQ(tree(to), expected);
    // One CRC result for each file, the empty one included, and none for folders.
    EXPECT_EQ(seen.crc.size(), expected.size());
    for (auto& [name, ok] : seen.crc) EXPECT_TRUE(ok) << name;
    EXPECT_TRUE(seen.errors.empty());
  }
  EXPECT_TRUE(fs::is_directory(dir / "Ace.method1" / "exe"));
}

// The progress bar runs once over the whole archive: totals fixed, processed
// counts climbing to the total, a notice per entry start and per buffer only.
TEST_F(Pkr, ProgressCoversTheWholeArchiveOnce) {
  REQUIRE_CORPUS();
  ASSERT_EQ(extract(kCorpus / "sharpcompress/Ace.method2-solid.ace", dest), kOk);
  // The unpacked sizes of the three files, 100,926 bytes together. Progress counts what comes out,
  // not the packed bytes read.
  const uint64_t total = 45056 + 40372 + 15498;
  ASSERT_FALSE(seen.progress.empty());
  uint64_t before = 0;
  for (const auto& p : seen.progress) {
    EXPECT_EQ(p.total, total);
    EXPECT_GE(p.processed, before);
    before = p.processed;
  }
  EXPECT_EQ(seen.progress.back().processed, total);
  EXPECT_EQ(seen.progress.front().processed, 0u);
  // Each file fits in one buffer, so a start and a buffer for each make six notices; the limit of
  // eight leaves room for two more.
  EXPECT_LE(seen.progress.size(), 3u * 2 + 2);  // a start and a buffer (196,607 bytes) or less per file
  EXPECT_EQ(seen.progress.front().name, "exe\\test.exe");  // stored names, backslashes as stored
  EXPECT_EQ(seen.crc.front().first, "exe\\test.exe");
}

// Entries of many buffers each: progress notices come at each entry's start
// and end and as the total moves by a 300th, never per buffer, and every entry's
// end is told before its CRC result.
TEST_F(Pkr, ProgressNoticesFollowTheBarNotTheBuffers) {
  // An empty and a one-byte entry sit between the large ones, because a notice tied only to
  // movement of the bar would miss their starts and ends. The total is 5,700,001 bytes.
  const size_t sizes[] = {3'000'000, 1, 0, 2'000'000, 700'000};
  std::vector<ace_fixture::Entry> entries;
  uint64_t total = 0;
  for (size_t i = 0; i < std::size(sizes); ++i) {
    entries.push_back(ace_fixture::stored("f" + std::to_string(i), Bytes(sizes[i], uint8_t('a' + i))));
    total += sizes[i];
  }
  // The smallest buffer: over a thousand of them here.
  const uint64_t step = total / 300, buffer = 0x1000;
  // Initialises the library again in place of the fixture's setup, with a 4,096-byte buffer and
  // just the state callback. The five entries then need 1,394 buffers.
  InitRecord init{};
  init.fileBufferSize = buffer;
  init.stateCallback = on_state;
  ASSERT_EQ(ACEInitDll(&init), kOk);
  ASSERT_EQ(extract(ace_fixture::archive(entries)), kOk);

  // At most 310 notices: 300 steps of the bar, and a start and an end for each of the five
  // entries.
  EXPECT_LE(seen.progress.size(), 300 + 2 * std::size(sizes));
  uint64_t last = 0, end = 0;
  for (const auto& p : seen.progress) {
    // The bar is checked after whole buffers, so a step of 19,000 bytes may overshoot by one
    // buffer, to 23,096. The subtraction is unsigned: a count that went backwards would wrap to a
    // huge value and fail too.
    EXPECT_LE(p.processed - last, step + buffer) << p.name;  // no step of the bar is skipped
    last = p.processed;
  }
  for (size_t i = 0; i < std::size(sizes); ++i) {
    const std::string name = "f" + std::to_string(i);
    const auto first = std::find_if(seen.progress.begin(), seen.progress.end(), [&](auto& p) { return p.name == name; });
    ASSERT_NE(first, seen.progress.end()) << name;
    // An entry starts where the sizes before it end: f1 at 3,000,000, f2 and f3 both at 3,000,001
    // because f2 is empty, and f4 at 5,000,001.
    EXPECT_EQ(first->processed, end) << name << " starts with a notice";
    end += sizes[i];
    // CRC results come in entry order, so index i belongs to this entry; at() throws if a result
    // is missing.
    EXPECT_EQ(seen.processed_before_crc.at(i), end) << name << " ends with a notice before its CRC result";
  }
}

TEST_F(Pkr, ListAndTestWriteNothing) {
  REQUIRE_CORPUS();
  // A zeroed record has null lists, and these select all entries.
  ListRecord list{};
  ASSERT_EQ(ACEList((kCorpus / "sharpcompress/Ace.method1.ace").c_str(), &list), kOk);
  // Folders are entries of their own and are listed, in archive order, with their stored
  // backslashes.
  EXPECT_EQ(seen.listed, (std::vector<std::string>{"exe", "exe\\test.exe", "jpg", "jpg\\test.jpg", "Tect.txt.txt"}));
  TestRecord test{};
  ASSERT_EQ(ACETest((kCorpus / "sharpcompress/Ace.method1.ace").c_str(), &test), kOk);
  // Listing checks no data, so the three results come from ACETest alone.
  EXPECT_EQ(seen.crc.size(), 3u);
  // The corpus archive is read where it lies, so even a temporary file left in the test folder
  // would show here.
  EXPECT_TRUE(fs::is_empty(dir));

  ArchiveData data{};
  ReadArchiveDataRecord read{};
  // The caller provides the ArchiveData and the call fills it in through this pointer.
  read.archiveData = &data;
  ASSERT_EQ(ACEReadArchiveData((kCorpus / "small/hello.ace").c_str(), &read), kOk);
  EXPECT_EQ(data.flags, 0x9000u);
  EXPECT_EQ(data.versionExtract, 20u);
  EXPECT_EQ(data.host, 2u);
}

TEST_F(Pkr, SelectionListsChooseEntries) {
  REQUIRE_CORPUS();
  ExtractRecord r{};
  // One pattern to a line, matched without regard to case: TECT* finds Tect.txt.txt, but the
  // exclude list takes it out again. The program matches neither pattern, which leaves the
  // picture.
  r.files.fileList = "*.jpg\r\nTECT*";
  r.files.excludeList = "*.txt.txt";
  r.destinationDir = dest.c_str();
  ASSERT_EQ(ACEExtract((kCorpus / "sharpcompress/Ace.method2-solid.ace").c_str(), &r), kOk);
  EXPECT_EQ(tree(dest).size(), 1u);
  EXPECT_TRUE(fs::exists(dest / "jpg" / "test.jpg"));
  // The solid archive's first file was decoded for its dictionary all the same.
  EXPECT_EQ(read_file(dest / "jpg" / "test.jpg"), read_file(kCorpus / "sharpcompress/Original/jpg/test.jpg"));
}

TEST_F(Pkr, ResultCodesOfBrokenInput) {
  REQUIRE_CORPUS();
  const Bytes license = read_file(kCorpus / "unarc-rs/license2.ace");
  // Long enough to keep the headers whole, so the archive is recognised and the shortage shows
  // only when the data are read.
  Bytes truncated(license.begin(), license.begin() + 2000);
  Bytes damaged = license;
  damaged[1500] ^= 0x10;
  Bytes header_damaged = license;
  header_damaged[60] ^= 1;
  // The archive begins 5,000 bytes into the file and must be found by the scan. The next one
  // begins at 131,072, past the range that the scan covers.
  Bytes sfx(5000, 'M');
  std::copy(license.begin(), license.end(), std::back_inserter(sfx));
  Bytes far(0x20000, 0);
  std::copy(license.begin(), license.end(), std::back_inserter(far));
  const struct {
    const char* what;
    Bytes archive;
    int32_t expected;
  } cases[] = {
      {"not an archive", Bytes(100, 'x'), kErrFound},
      {"empty file", {}, kErrFound},
      {"truncated data", truncated, kErrRead},
      {"damaged data", damaged, kErrCrc},
      {"damaged header", header_damaged, kErrCrc},
      {"behind a stub", sfx, kOk},
      {"beyond the scan", far, kErrFound},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    seen = Seen{};
    // The destination is not cleared between cases; if an earlier one left a file, the overwrite
    // request is answered yes by the fresh Seen.
    EXPECT_EQ(extract(c.archive), c.expected);
  }
  // A missing file gives the same code as a file in which no archive is found.
  EXPECT_EQ(extract(dir / "missing.ace", dest), kErrFound);
}

TEST_F(Pkr, DamagedEntryReportsItsCrcAndCancelStops) {
  // Two stored entries, the first with a wrong CRC.
  auto bad = ace_fixture::stored("bad.txt", {'x'});
  // Overwrites the CRC the fixture put in the entry; the data stay readable, so the mismatch
  // appears only at the check.
  bad.crc = 0x12345678;
  const Bytes archive = ace_fixture::archive({bad, ace_fixture::stored("good.txt", {'y'})});
  EXPECT_EQ(extract(archive), kErrCrc);
  // The yes answer to the error lets the second entry be extracted and checked, yet the call still
  // returns the CRC code.
  ASSERT_EQ(seen.crc.size(), 2u);
  EXPECT_FALSE(seen.crc[0].second);
  EXPECT_TRUE(seen.crc[1].second);
  EXPECT_EQ(seen.errors, (std::vector<std::pair<uint32_t, uint32_t>>{{kKindArchivedFile, uint32_t(kErrCrc)}}));

  seen = Seen{};
  seen.error_answer = kAnswerCancel;
  // The first run extracted good.txt, so it must go before its absence can show that cancelling
  // stopped the run.
  fs::remove_all(dest);
  // The cancel code replaces the CRC code that led to the question.
  EXPECT_EQ(extract(archive), kErrUserCancel);
  EXPECT_FALSE(fs::exists(dest / "good.txt"));
}

TEST_F(Pkr, ExistingFilesAreReplacedSkippedOrCancelledAsAnswered) {
  const Bytes archive = ace_fixture::archive({ace_fixture::stored("f.txt", {'n', 'e', 'w'})});
  // Needed because write_file does not create folders.
  fs::create_directories(dest);
  // Answering no is not a failure: the call succeeds and the old file stays. Cancelling keeps the
  // old file too, but ends with its own code.
  const struct {
    int answer;
    int32_t result;
    Bytes content;
  } cases[] = {{kAnswerYes, kOk, {'n', 'e', 'w'}}, {kAnswerNo, kOk, {'o', 'l', 'd'}}, {kAnswerCancel, kErrUserCancel, {'o', 'l', 'd'}}};
  for (const auto& c : cases) {
    write_file(dest / "f.txt", {'o', 'l', 'd'});
    seen = Seen{};
    seen.request_answer = c.answer;
    EXPECT_EQ(extract(archive), c.result);
    EXPECT_EQ(read_file(dest / "f.txt"), c.content);
    // The question is asked exactly once for the file, and with the same kind and code whatever
    // the answer.
    EXPECT_EQ(seen.requests, (std::vector<std::pair<uint32_t, uint32_t>>{{kKindRealFile, kRequestOverwrite}}));
  }
}

// Names that would reach outside the destination are refused (code 2); the
// other entries are extracted and nothing appears outside.
TEST_F(Pkr, NoEntryWritesOutsideTheDestination) {
  // Covers parent steps with both separators, rooted paths, drive letters, parts made of dots with
  // or without a trailing space, device names in either place, and the empty name.
  const char* hostile[] = {"..\\escape1", "../escape2", "a\\..\\..\\escape3", "\\escape4", "/escape5",
                           "C:\\escape6", "c:escape7", "sub\\...\\escape8", "sub\\.. \\escape9", "CON", "x\\nul.txt", ""};
  std::vector<ace_fixture::Entry> entries;
  for (const char* name : hostile) entries.push_back(ace_fixture::stored(name, {'!'}));
  // A part that is a single dot is dropped, not refused, so this lands in fine/ok.txt.
  entries.push_back(ace_fixture::stored("fine\\.\\ok.txt", {'o', 'k'}));
  entries.push_back(ace_fixture::folder("..\\outside_folder"));
  EXPECT_EQ(extract(ace_fixture::archive(entries)), kErrFiles);
  // Looks at the whole test folder and not just the destination, so a file one level too high
  // would appear. The archive itself is the only other file expected.
  EXPECT_EQ(tree(dir), (std::map<std::string, Bytes>{{"a.ace", read_file(dir / "a.ace")}, {"dest/fine/ok.txt", {'o', 'k'}}}));
  // Thirteen errors: the twelve names and the folder entry, each reported on its own.
  EXPECT_EQ(seen.errors.size(), std::size(hostile) + 1);
  for (auto& [kind, code] : seen.errors) EXPECT_EQ(code, uint32_t(kErrFiles));
  EXPECT_EQ(fs::directory_iterator(dir.parent_path()) != fs::directory_iterator(), true);
  // The tree holds files only, so a folder created outside the destination has to be looked for by
  // name.
  for (const char* name : {"escape1", "escape2", "escape3", "outside_folder"}) EXPECT_FALSE(fs::exists(dir / name)) << name;
}

TEST_F(Pkr, EncryptedAndUnknownEntriesAreRefusedOthersExtracted) {
  auto locked = ace_fixture::stored("locked.txt", {'s'});
  // The flag alone makes the entry count as encrypted; its data are still plain.
  locked.flags |= 0x4000;
  auto future = ace_fixture::stored("future.bin", {'f'});
  future.method = 7;
  const Bytes archive = ace_fixture::archive({locked, future, ace_fixture::stored("plain.txt", {'p'})});
  // Refused entries decide the result code but do not stop the run: the third entry is still
  // written.
  EXPECT_EQ(extract(archive), kErrFiles);
  EXPECT_EQ(tree(dest), (std::map<std::string, Bytes>{{"plain.txt", {'p'}}}));
}

// Each cause keeps its result code and notice; the finer cause stands beside
// them, in the error callback and after the call.
TEST_F(Pkr, EachFailureTellsItsCause) {
  using ace::Cause;
  using namespace ace_fixture;
  // The result code alone is ambiguous: kErrFiles stands here for three causes and kErrCrc for
  // three, and an unknown method can end in either. The cause tells them apart.
  const struct {
    const char* what;
    Bytes archive;
    int32_t result;
    Cause cause;
  } cases[] = {
      {"encrypted", archive({encrypted("locked.txt")}), kErrFiles, Cause::kEncrypted},
      {"unknown method", archive({unknown_method("future.bin")}), kErrFiles, Cause::kUnknownMethod},
      {"unknown EXE_MODE", archive({switching_to("exe.bin", ace::kModeExe, {{5, 8}})}), kErrCrc, Cause::kUnknownMethod},
      {"sound coder", archive({switching_to("song.wav", ace::kModeSound)}), kErrCrc, Cause::kUnreadCoder},
      {"unsafe name", archive({stored("..\\evil.txt", {'e'})}), kErrFiles, Cause::kUnsafeName},
      {"CRC", archive({wrong_crc("bad.txt")}), kErrCrc, Cause::kDamaged},
      {"cut", cut_archive(), kErrRead, Cause::kCut},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    seen = Seen{};
    fs::remove_all(dest);
    EXPECT_EQ(extract(c.archive), c.result);
    // The status kept with the cause must agree with the code the call returned.
    EXPECT_EQ(pkr::last_failure().status, ace::Status(c.result));
    EXPECT_EQ(pkr::last_failure().cause, c.cause);
    for (Cause reported : seen.causes) EXPECT_EQ(reported, c.cause);
  }
  // The first failure stands for the result; a clean run clears it.
  EXPECT_EQ(extract(archive({encrypted("locked.txt"), unknown_method("future.bin")})), kErrFiles);
  // Both entries fail with the same code, so only the cause shows that the second did not
  // overwrite the first.
  EXPECT_EQ(pkr::last_failure().cause, Cause::kEncrypted);
  EXPECT_EQ(extract(archive({stored("fine.txt", {'f'})})), kOk);
  EXPECT_EQ(pkr::last_failure().cause, Cause::kNone);
}

TEST_F(Pkr, MissingNextVolumeIsAReadError) {
  REQUIRE_CORPUS();
  // Copied alone, so the next volume is not beside it when the library looks there.
  fs::copy_file(kCorpus / "sharpcompress/Ace.store.split.ace", dir / "split.ace");
  EXPECT_EQ(extract(dir / "split.ace", dest), kErrRead);
  EXPECT_EQ(pkr::last_failure().cause, ace::Cause::kMissingVolume);
  // Volumes count from 0, so number 1 is split.c00, the first after split.ace.
  EXPECT_EQ(pkr::last_failure().volume, 1u);
  fs::copy_file(kCorpus / "sharpcompress/Ace.store.split.c00", dir / "split.c00");
  // Removes whatever the failed run wrote, so that the second run starts from an empty place.
  fs::remove_all(dest);
  seen = Seen{};
  EXPECT_EQ(extract(dir / "split.ace", dest), kOk);
  EXPECT_EQ(seen.crc.size(), 3u);
}

// Natively, existing folders are found whatever their letter case, as on Windows.
// A small tmpfs runs out of room for the data, for a file's entry (its
// inodes) or for a folder's: each is the code for a full disk, reported for
// the entry it strikes, and the entries before it are whole.
TEST_F(Pkr, AFullDiskIsCodeFourWhereverItStrikes) {
  using ace_fixture::folder;
  using ace_fixture::stored;
  // With two inodes, the root takes one and small.txt the other, so the next file or folder fails
  // although there is room for data. In the 64k case, the 200,000 bytes run out of space instead.
  const struct {
    const char* what;
    const char* options;  // of the tmpfs: its root takes one inode
    std::vector<ace_fixture::Entry> entries;
  } cases[] = {
      {"the data", "size=64k", {stored("small.txt", {'s'}), stored("big.bin", Bytes(200000, 'b'))}},
      {"a file", "nr_inodes=2", {stored("small.txt", {'s'}), stored("next.txt", {'n'})}},
      {"a file's folder", "nr_inodes=2", {stored("small.txt", {'s'}), stored("sub\\next.txt", {'n'})}},
      {"a folder entry", "nr_inodes=2", {stored("small.txt", {'s'}), folder("sub")}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // The mount needs an existing folder, so here the destination is made before extraction.
    fs::create_directories(dest);
    const std::string mount = std::string("mount -t tmpfs -o ") + c.options + " pkrfull '" + dest.string() + "' 2>/dev/null";
    // A mount that fails skips the whole test, because without the small file system the disk
    // would not fill up.
    if (std::system(mount.c_str()) != 0) GTEST_SKIP() << "mounting a small tmpfs is not permitted here (needs root)";
    seen = Seen{};
    // The archive is written outside the mounted folder, so it takes none of the scarce space or
    // inodes.
    write_file(dir / "a.ace", ace_fixture::archive(c.entries));
    const int32_t result = extract(dir / "a.ace", dest);
    // Read before the unmount, which takes the files with it. The checks wait until the mount is
    // gone, since the folder cannot be cleared away while it is mounted.
    const std::map<std::string, Bytes> left = tree(dest);
    std::system(("umount '" + dest.string() + "'").c_str());
    EXPECT_EQ(result, kErrFull);
    EXPECT_EQ(pkr::last_failure().status, ace::kDiskFull);
    // The entry that ran out of room leaves no partial file behind.
    EXPECT_EQ(left, (std::map<std::string, Bytes>{{"small.txt", {'s'}}}));
  }
}

TEST_F(Pkr, ExistingFoldersMatchWithoutRegardToCase) {
  // Differs in case from both the folder entry and the folder in the file's name; both must end up
  // here and not in new folders beside it.
  fs::create_directories(dest / "MUSICS");
  const Bytes archive = ace_fixture::archive({ace_fixture::folder("Musics"), ace_fixture::stored("musics\\Menu.IT", {'m'})});
  EXPECT_EQ(extract(archive), kOk);
  // The existing folder keeps its spelling, while the new file takes the one stored in the
  // archive.
  EXPECT_EQ(tree(dest), (std::map<std::string, Bytes>{{"MUSICS/Menu.IT", {'m'}}}));
}

TEST(PkrNames, RelativePaths) {
  // Empty parts and single dots fall away, while a parent step is refused even where it would stay
  // inside, as in "a\..". Dots within a longer part are allowed. Device names are refused in any
  // part, with an extension or with a space before it, but com10 is not one of them.
  const struct {
    const char* stored;
    bool drop_folders;
    const char* expected;  // null: refused
  } cases[] = {
      {"a\\b\\c.txt", false, "a/b/c.txt"}, {"a\\b\\c.txt", true, "c.txt"}, {"a//b", false, "a/b"},
      {".\\x", false, "x"},                {"..x\\y..", false, "..x/y.."}, {"..", false, nullptr},
      {"a\\..", false, nullptr},           {"C:x", false, nullptr},        {"\\x", false, nullptr},
      {"com1.txt", false, nullptr},        {"com10.txt", false, "com10.txt"}, {"a\\\x01", false, nullptr},
      {"con.d\\x", false, nullptr},        {"console", false, "console"}, {"a\\CONIN$", false, nullptr},
      {"Lpt9 .log", false, nullptr},
  };
  for (const auto& c : cases) {
    char out[64];
    const bool ok = pkr::relative_path(c.stored, c.drop_folders, out, sizeof out);
    EXPECT_EQ(ok, c.expected != nullptr) << c.stored;
    // A name accepted against expectation has a null here, which must not reach the string
    // comparison.
    if (ok && c.expected) {
      EXPECT_STREQ(out, c.expected) << c.stored;
    }
  }
}

TEST(PkrNames, Lists) {
  // The star also matches across the backslash, so it takes in files within folders.
  EXPECT_TRUE(pkr::matches_list("exe\\test.exe", "*", false));
  // With false, a pattern may match the file name alone and case is ignored. With true the whole
  // stored path must match, so the same pattern fails on the next line.
  EXPECT_TRUE(pkr::matches_list("exe\\test.exe", "TEST.EXE", false));
  EXPECT_FALSE(pkr::matches_list("exe\\test.exe", "TEST.EXE", true));
  // Patterns may be separated by a bare newline. The second one matches, with the question mark
  // standing for one character.
  EXPECT_TRUE(pkr::matches_list("exe\\test.exe", "foo\nexe\\t?st.*", true));
  EXPECT_FALSE(pkr::matches_list("exe\\test.exe", "jpg\\*", false));
}

// The shared object exports the five names, and before ACEInitDll every entry
// point fails with the parameter code.
TEST(PkrLibrary, SharedObjectRefusesCallsBeforeInit) {
  // Other tests in this program initialise the library linked into it, so the state before
  // ACEInitDll can be seen only in a freshly loaded one.
  void* library = dlopen(PKR_SO_PATH, RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(library, nullptr) << dlerror();
  for (const char* name : {"ACEInitDll", "ACEReadArchiveData", "ACEList", "ACETest", "ACEExtract"})
    EXPECT_NE(dlsym(library, name), nullptr) << name;
  auto extract = reinterpret_cast<decltype(&ACEExtract)>(dlsym(library, "ACEExtract"));
  auto init = reinterpret_cast<decltype(&ACEInitDll)>(dlsym(library, "ACEInitDll"));
  ExtractRecord r{};
  r.destinationDir = "/nonexistent";
  // The archive does not exist, but the missing initialisation is noticed first. After ACEInitDll
  // the same call gets as far as looking for the file and returns kErrFound.
  EXPECT_EQ(extract("/nonexistent.ace", &r), kErrParams);
  EXPECT_EQ(init(nullptr), kErrParams);
  InitRecord record{};
  // A zeroed record is enough: the callbacks and sizes may all be left unset.
  EXPECT_EQ(init(&record), kOk);
  EXPECT_EQ(extract("/nonexistent.ace", &r), kErrFound);
  EXPECT_EQ(extract("/nonexistent.ace", nullptr), kErrParams);
  dlclose(library);
}

}  // namespace
