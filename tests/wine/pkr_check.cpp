// pkr.dll on its own, as a Windows program meets it: the built library loaded
// by its full path, its five entry points bound by name, and real files and
// folders written through the Windows file calls. The corpus archives must
// come out byte for byte, broken input must give the result codes the
// installer tells apart (a full disk among them), and no entry name may write
// outside the destination.
// Given ARCHIVE ORIGINALS LEVEL triples instead (pkr_created.test.sh), it
// checks only archives our own writer made: each must list its level as every
// entry's quality, and test and extract to exactly the folder it was made from.
#include <windows.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "pkr/unace.h"
#include "tests/native/ace_fixture.h"
#include "tests/wine/check.h"
#include "tests/wine/driver.h"
#include "contract/installer.h"

namespace fs = std::filesystem;
using namespace ace_abi;
using ace_fixture::Bytes;

namespace {

// Relative path -> content; folders end in '/' and have no content.
using Tree = std::map<std::string, std::string>;

// What the callbacks saw during one call.
struct Seen {
  std::vector<std::string> listed;
  std::vector<uint32_t> qualities;  // of the listed entries
  std::vector<std::pair<std::string, bool>> crc;
  std::vector<std::pair<uint32_t, uint32_t>> errors;  // kind, code
  std::map<std::string, uint32_t> times;              // stored name -> DOS time
};
Seen g_seen;

// Set: the state callback leaves an error code behind, as the installer's
// window calls do, which a write that succeeds must not be judged by.
bool g_leave_error = false;

int ACE_API OnState(Notice* n) {
  if (g_leave_error) SetLastError(ERROR_ACCESS_DENIED);
  if (n->kind == kKindArchivedFile && n->code == kStateStartFile) {
    if (n->operation == kOperationList) {
      g_seen.listed.push_back(n->fileData->name);
      g_seen.qualities.push_back(n->fileData->quality);
    }
    if (n->operation == kOperationExtract) g_seen.times[n->fileData->name] = n->fileData->time;
  }
  if (n->kind == kKindCrcCheck && n->code == kStateEndCrcCheck) g_seen.crc.push_back({n->fileData->name, n->crcOk != 0});
  return kAnswerYes;
}
int ACE_API OnError(Notice* n) {
  g_seen.errors.push_back({n->kind, n->code});
  return kAnswerYes;
}
int ACE_API OnRequest(Notice*) { return kAnswerYes; }

struct Pkr {
  decltype(&ACEInitDll) init = nullptr;
  decltype(&ACEReadArchiveData) readArchiveData = nullptr;
  decltype(&ACEList) list = nullptr;
  decltype(&ACETest) test = nullptr;
  decltype(&ACEExtract) extract = nullptr;
};
Pkr g_pkr;

template <typename Entry>
bool Bind(HMODULE library, const char* name, Entry& entry) {
  entry = reinterpret_cast<Entry>(reinterpret_cast<void (*)()>(GetProcAddress(library, name)));
  return entry != nullptr;
}

// This build's library: the output folder above this program's tests folder.
bool LoadPkr() {
  const std::wstring path = driver::OwnFolder() + L"..\\pkr.dll";
  HMODULE library = LoadLibraryW(path.c_str());
  if (!CHECK("pkr.dll loads from the build output", library != nullptr)) return false;
  const bool bound = Bind(library, "ACEInitDll", g_pkr.init) & Bind(library, "ACEReadArchiveData", g_pkr.readArchiveData) &
                     Bind(library, "ACEList", g_pkr.list) & Bind(library, "ACETest", g_pkr.test) &
                     Bind(library, "ACEExtract", g_pkr.extract);
  return CHECK("the five entry points bind by their plain names", bound);
}

// The corpus beside the checkout; the Z: drive maps to the POSIX root.
fs::path CorpusDir() {
  const char* top = std::getenv("MORVIK_TOP");
  std::string path = std::string("Z:") + (top ? top : "/work/main") + "/../shared/corpus/ace";
  std::replace(path.begin(), path.end(), '/', '\\');
  return path;
}

std::string ReadAll(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

void WriteAll(const fs::path& path, const std::string& data) {
  std::ofstream(path, std::ios::binary).write(data.data(), std::streamsize(data.size()));
}

std::string FromBytes(const Bytes& b) { return std::string(b.begin(), b.end()); }

Tree ReadTree(const fs::path& root) {
  Tree tree;
  std::error_code ignored;
  for (auto it = fs::recursive_directory_iterator(root, ignored); it != fs::recursive_directory_iterator(); ++it) {
    const std::string name = fs::relative(it->path(), root).generic_string();
    if (it->is_directory())
      tree[name + "/"] = "";
    else
      tree[name] = ReadAll(it->path());
  }
  return tree;
}

std::string Show(const Tree& tree) {
  std::string s;
  for (const auto& [name, data] : tree) s += name + "(" + std::to_string(data.size()) + ") ";
  return s;
}

std::string Show(const std::vector<std::string>& names) {
  std::string s;
  for (const auto& name : names) s += name + " ";
  return s;
}

// Removes `root` and all below it. Extraction marks files read-only as the
// archive says (the corpus originals are), and Windows deletes no such file.
void RemoveTree(const fs::path& root) {
  std::error_code ignored;
  for (const auto& e : fs::recursive_directory_iterator(root, ignored))
    SetFileAttributesW(e.path().c_str(), FILE_ATTRIBUTE_NORMAL);
  fs::remove_all(root, ignored);
}

// A fresh, empty folder below TEMP for one case; removed again at the end.
class WorkFolder {
 public:
  explicit WorkFolder(const std::string& name) {
    char temp[MAX_PATH];
    GetTempPathA(MAX_PATH, temp);
    root_ = fs::path(temp) / ("morvik-pkr-" + std::to_string(GetCurrentProcessId()) + "-" + name);
    RemoveTree(root_);
    fs::create_directories(root_);
  }
  ~WorkFolder() { RemoveTree(root_); }
  fs::path Root() const { return root_; }
  fs::path Destination() const { return root_ / "dest"; }

 private:
  fs::path root_;
};

const char kEmpty[] = "";
const char kAll[] = "*";

FileSelection Everything() {
  FileSelection files{};
  files.sourceDir = kEmpty;
  files.fileList = kAll;
  files.excludeList = kEmpty;
  return files;
}

// Each call starts with a clean record of what the callbacks saw.
int32_t Extract(const fs::path& archive, const fs::path& destination) {
  g_seen = Seen{};
  ExtractRecord r{};
  r.files = Everything();
  const std::string to = destination.string();
  r.destinationDir = to.c_str();
  r.decryptPassword = kEmpty;
  return g_pkr.extract(archive.string().c_str(), &r);
}

int32_t Test(const fs::path& archive) {
  g_seen = Seen{};
  TestRecord r{};
  r.files = Everything();
  r.decryptPassword = kEmpty;
  return g_pkr.test(archive.string().c_str(), &r);
}

int32_t List(const fs::path& archive) {
  g_seen = Seen{};
  ListRecord r{};
  r.files = Everything();
  return g_pkr.list(archive.string().c_str(), &r);
}

bool AllCrcsOk(size_t files) {
  return g_seen.crc.size() == files &&
         std::all_of(g_seen.crc.begin(), g_seen.crc.end(), [](const auto& c) { return c.second; }) &&
         g_seen.errors.empty();
}

// Every extracted file carries its entry's time as its last-write time.
bool TimesMatch(const fs::path& destination) {
  for (const auto& [stored, time] : g_seen.times) {
    std::string relative = stored;
    std::replace(relative.begin(), relative.end(), '\\', '/');
    HANDLE file = CreateFileA((destination / relative).string().c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                              OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    FILETIME written, local;
    WORD date = 0, clock = 0;
    const bool read = GetFileTime(file, nullptr, nullptr, &written);
    CloseHandle(file);
    if (!read || !FileTimeToLocalFileTime(&written, &local) || !FileTimeToDosDateTime(&local, &date, &clock)) return false;
    if ((uint32_t(date) << 16 | clock) != time) return false;
  }
  return !g_seen.times.empty();
}

void BeforeInit() {
  ExtractRecord r{};
  r.destinationDir = "C:\\nonexistent";
  CHECK_EQ("before ACEInitDll an extraction is refused as bad parameters", g_pkr.extract("C:\\nonexistent.ace", &r),
           int32_t(kErrParams));
}

#if defined(_WIN32) && !defined(_WIN64)
// The stack pointer's change over a call of `entry` with `count` (1 or 2)
// null arguments pushed by hand: 0 when the callee takes them off (stdcall,
// as the original library's callers expect), 4 per argument when it leaves
// them (cdecl). Independent of how unace.h declares the entry points.
uint32_t StackLeft(void* entry, int count) {
  uint32_t before, after;
  if (count == 1)
    asm volatile("mov %%esp, %0\n\tpushl $0\n\tcall *%2\n\tmov %%esp, %1"
                 : "=&S"(before), "=&D"(after) : "b"(entry) : "eax", "ecx", "edx", "memory", "cc");
  else
    asm volatile("mov %%esp, %0\n\tpushl $0\n\tpushl $0\n\tcall *%2\n\tmov %%esp, %1"
                 : "=&S"(before), "=&D"(after) : "b"(entry) : "eax", "ecx", "edx", "memory", "cc");
  const uint32_t left = before - after;
  asm volatile("add %0, %%esp" : : "r"(left) : "memory");  // a cdecl callee's arguments, taken off here
  return left;
}

void CallingConvention() {
  const struct {
    const char* name;
    void* entry;
    int arguments;
  } entries[] = {
      {"ACEInitDll", reinterpret_cast<void*>(g_pkr.init), 1},
      {"ACEReadArchiveData", reinterpret_cast<void*>(g_pkr.readArchiveData), 2},
      {"ACEList", reinterpret_cast<void*>(g_pkr.list), 2},
      {"ACETest", reinterpret_cast<void*>(g_pkr.test), 2},
      {"ACEExtract", reinterpret_cast<void*>(g_pkr.extract), 2},
  };
  for (const auto& e : entries)
    CHECK_EQ((std::string(e.name) + " takes its arguments off the stack (stdcall)").c_str(), StackLeft(e.entry, e.arguments),
             uint32_t(0));
}
#else
void CallingConvention() {}
#endif

void Init() {
  InitRecord init{};
  init.maxArchiveScanBytes = contract::kArchiveScanBytes;
  init.fileBufferSize = contract::kFileBufferSize;
  init.errorCallback = OnError;
  init.requestCallback = OnRequest;
  init.stateCallback = OnState;
  CHECK_EQ("ACEInitDll with our callbacks", g_pkr.init(&init), int32_t(kOk));
}

struct CorpusCase {
  const char* archive;
  std::vector<std::string> listing;  // stored names in archive order
  Tree tree;                         // what extraction leaves in the destination
};

std::vector<CorpusCase> CorpusCases(const fs::path& corpus) {
  const fs::path sharp = corpus / "sharpcompress" / "Original";
  const std::string exe = ReadAll(sharp / "exe" / "test.exe"), jpg = ReadAll(sharp / "jpg" / "test.jpg"),
                    text = ReadAll(sharp / "Tect.txt.txt"), license = ReadAll(corpus / "unarc-rs" / "Original" / "LICENSE");
  const Tree three = {{"exe/", ""}, {"exe/test.exe", exe}, {"jpg/", ""}, {"jpg/test.jpg", jpg}, {"Tect.txt.txt", text}};
  const std::vector<std::string> interleaved = {"exe", "exe\\test.exe", "jpg", "jpg\\test.jpg", "Tect.txt.txt"};
  const std::vector<std::string> foldersFirst = {"exe", "jpg", "exe\\test.exe", "jpg\\test.jpg", "Tect.txt.txt"};
  return {
      {"sharpcompress/Ace.method1.ace", interleaved, three},
      {"sharpcompress/Ace.method1-solid.ace", foldersFirst, three},
      {"sharpcompress/Ace.method2.ace", interleaved, three},
      {"sharpcompress/Ace.method2-solid.ace", foldersFirst, three},
      {"sharpcompress/Ace.store.ace", foldersFirst, three},
      {"sharpcompress/Ace.store.split.ace",
       {"exe", "jpg", "exe\\test.exe", "jpg\\test.jpg", "Tect.txt"},
       {{"exe/", ""}, {"exe/test.exe", exe}, {"jpg/", ""}, {"jpg/test.jpg", jpg}, {"Tect.txt", text}}},
      {"sharpcompress/Ace.store.largefile.ace", {"alice29.txt"}, {{"alice29.txt", ReadAll(sharp / "alice29.txt")}}},
      {"unarc-rs/license1.ace", {"LICENSE"}, {{"LICENSE", license}}},
      {"unarc-rs/license2.ace", {"LICENSE"}, {{"LICENSE", license}}},
      {"small/hello.ace", {"HELLO"}, {{"HELLO", "Hello, world!\n"}}},
      {"small/empty-file.ace", {"empty.txt"}, {{"empty.txt", ""}}},
  };
}

size_t FileCount(const Tree& tree) {
  return size_t(std::count_if(tree.begin(), tree.end(), [](const auto& e) { return e.first.back() != '/'; }));
}

void CheckCorpusArchive(const fs::path& corpus, const CorpusCase& c) {
  const fs::path archive = corpus / c.archive;
  const std::string what = c.archive;
  const size_t files = FileCount(c.tree);

  CHECK_EQ((what + ": ACEList").c_str(), List(archive), int32_t(kOk));
  CHECK_EQ((what + ": listed in order").c_str(), Show(g_seen.listed), Show(c.listing));

  CHECK_EQ((what + ": ACETest").c_str(), Test(archive), int32_t(kOk));
  CHECK((what + ": test finds every CRC ok").c_str(), AllCrcsOk(files));

  WorkFolder work(fs::path(c.archive).stem().string());
  CHECK_EQ((what + ": ACEExtract").c_str(), Extract(archive, work.Destination()), int32_t(kOk));
  CHECK((what + ": extraction finds every CRC ok").c_str(), AllCrcsOk(files));
  const Tree got = ReadTree(work.Destination());
  CHECK_EQ((what + ": extracted tree equals the originals").c_str(), Show(got), Show(c.tree));
  CHECK((what + ": extracted bytes equal the originals").c_str(), got == c.tree);
  CHECK((what + ": files carry their entries' times").c_str(), TimesMatch(work.Destination()));
  CHECK((what + ": nothing written beside the destination").c_str(), ReadTree(work.Root()).size() == got.size() + 1);
}

// Archives of the original archiver found later: each one's entries test and
// extract with every CRC ok, except those coded by the sound coder, which is
// not known yet: they fail as damaged (result 9), reported with a failed CRC
// notice, and end the run. They are the last entries with data.
void CheckFoundArchives(const fs::path& corpus) {
  const struct {
    const char* archive;
    size_t files;
    size_t refused;
  } cases[] = {
      {"found/nested-zip.ace", 3, 0},      {"found/lz77-many-files.ace", 223, 0}, {"found/lz77-volumes.ace", 77, 0},
      {"found/blocked-wav-q5.ace", 35, 1}, {"found/blocked-volumes.ace", 37, 1},
  };
  for (const auto& c : cases) {
    const std::string what = c.archive;
    const fs::path archive = corpus / c.archive;
    const int32_t expected = c.refused ? kErrCrc : kOk;
    auto crcsOk = [&] {
      return size_t(std::count_if(g_seen.crc.begin(), g_seen.crc.end(), [](const auto& e) { return e.second; }));
    };
    CHECK_EQ((what + ": ACETest").c_str(), Test(archive), expected);
    CHECK_EQ((what + ": test finds the CRCs ok").c_str(), crcsOk(), c.files - c.refused);
    CHECK_EQ((what + ": failed CRC notices").c_str(), g_seen.crc.size() - crcsOk(), c.refused);
    WorkFolder work(fs::path(c.archive).stem().string());
    CHECK_EQ((what + ": ACEExtract").c_str(), Extract(archive, work.Destination()), expected);
    CHECK_EQ((what + ": extraction finds the CRCs ok").c_str(), crcsOk(), c.files - c.refused);
  }
  // Its originals are known: a stored entry between compressed ones.
  WorkFolder work("nested");
  Extract(corpus / "found" / "nested-zip.ace", work.Destination());
  const fs::path originals = corpus / "found" / "Original" / "nested-zip";
  CHECK("nested-zip.ace: extracted bytes equal the originals", ReadTree(work.Destination()) == ReadTree(originals));
}

void CheckArchiveData(const fs::path& corpus) {
  ArchiveData data{};
  ReadArchiveDataRecord record{};
  record.archiveData = &data;
  const int32_t result = g_pkr.readArchiveData((corpus / "small" / "hello.ace").string().c_str(), &record);
  CHECK("ACEReadArchiveData reads the main header",
        result == kOk && data.flags == 0x9000 && data.versionExtract == 20 && data.host == 2);
}

// Broken copies of corpus archives: each gives its result code and leaves
// nothing beside the destination.
void CheckBrokenInput(const fs::path& corpus) {
  const std::string license = ReadAll(corpus / "unarc-rs" / "license2.ace");
  std::string damaged = license;
  damaged[1500] ^= 0x10;
  const struct {
    const char* what;
    std::string archive;
    int32_t expected;
  } cases[] = {
      {"a truncated archive is a read error", license.substr(0, 2000), kErrRead},
      {"a flipped byte in the packed data is a CRC error", damaged, kErrCrc},
      {"a file that is no archive is not found", std::string(100, 'x'), kErrFound},
  };
  for (const auto& c : cases) {
    WorkFolder work("broken");
    WriteAll(work.Root() / "a.ace", c.archive);
    CHECK_EQ(c.what, Extract(work.Root() / "a.ace", work.Destination()), c.expected);
    Tree beside = ReadTree(work.Root());
    std::erase_if(beside, [](const auto& e) { return e.first.starts_with("dest/"); });
    CHECK_EQ((std::string(c.what) + ": nothing beside the destination").c_str(), Show(beside),
             "a.ace(" + std::to_string(c.archive.size()) + ") ");
  }
  const std::vector<std::pair<std::string, bool>> failedCrc = {{"LICENSE", false}};
  WorkFolder work("crc");
  WriteAll(work.Root() / "a.ace", damaged);
  Extract(work.Root() / "a.ace", work.Destination());
  CHECK("the damaged entry's CRC notice says it failed", g_seen.crc == failedCrc);
  CHECK("the damaged entry's error notice carries the CRC code",
        g_seen.errors == (std::vector<std::pair<uint32_t, uint32_t>>{{kKindArchivedFile, uint32_t(kErrCrc)}}));

  WorkFolder split("split");
  // A copy of the contents only: the corpus files are read-only, and so would be a copied file.
  WriteAll(split.Root() / "split.ace", ReadAll(corpus / "sharpcompress" / "Ace.store.split.ace"));
  CHECK_EQ("a missing next volume is a read error", Extract(split.Root() / "split.ace", split.Destination()),
           int32_t(kErrRead));
  CHECK_EQ("a missing archive is not found", Extract(split.Root() / "missing.ace", split.Destination()),
           int32_t(kErrFound));
}

// Names that try to leave the destination are refused one by one; the fine
// entry after them is extracted, and nothing appears where the hostile names
// point, whether taken below the destination or on their own.
void CheckHostileNames() {
  const char* hostile[] = {"..\\evil1.txt",     "../evil2.txt", "a\\..\\..\\evil3.txt", "\\evil4.txt",
                           "/evil5.txt",        "C:\\evil6.txt", "c:evil7.txt",        "evil8.txt:stream",
                           "sub\\.. \\evil9.txt"};
  std::vector<ace_fixture::Entry> entries;
  for (const char* name : hostile) entries.push_back(ace_fixture::stored(name, {'!'}));
  entries.push_back(ace_fixture::folder("..\\evil_folder"));
  entries.push_back(ace_fixture::stored("fine\\ok.txt", {'o', 'k'}));

  WorkFolder work("hostile");
  const fs::path archive = work.Root() / "a.ace";
  WriteAll(archive, FromBytes(ace_fixture::archive(entries)));
  CHECK_EQ("hostile names: the extraction reports refused entries", Extract(archive, work.Destination()),
           int32_t(kErrFiles));
  const auto refused = std::vector<std::pair<uint32_t, uint32_t>>(std::size(hostile) + 1,
                                                                  {kKindArchivedFile, uint32_t(kErrFiles)});
  CHECK("hostile names: one refusal notice per hostile entry", g_seen.errors == refused);
  Tree all = ReadTree(work.Root());
  all.erase("a.ace");
  CHECK_EQ("hostile names: only the fine entry is written", Show(all),
           std::string("dest/(0) dest/fine/(0) dest/fine/ok.txt(2) "));

  std::string where;
  auto look = [&](const std::string& path) {
    char full[MAX_PATH];
    if (!GetFullPathNameA(path.c_str(), MAX_PATH, full, nullptr)) return;
    if (GetFileAttributesA(full) == INVALID_FILE_ATTRIBUTES) return;
    where += std::string(full) + " ";
    // Never leave a stray file or folder for the next run.
    if (!DeleteFileA(full)) RemoveDirectoryA(full);
  };
  for (const char* name : hostile) {
    look((work.Destination() / name).string());
    look(name);
  }
  look((work.Root() / "evil_folder").string());
  CHECK_EQ("hostile names: nothing appears outside the destination", where, std::string());
}

// The DOS time a file's last-write time gives in local time; 0 when unreadable.
uint32_t DosTimeOf(const fs::path& path) {
  HANDLE file = CreateFileA(path.string().c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL | FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (file == INVALID_HANDLE_VALUE) return 0;
  FILETIME written, local;
  WORD date = 0, clock = 0;
  const bool read = GetFileTime(file, nullptr, nullptr, &written);
  CloseHandle(file);
  if (!read || !FileTimeToLocalFileTime(&written, &local) || !FileTimeToDosDateTime(&local, &date, &clock)) return 0;
  return uint32_t(date) << 16 | clock;
}

// Files whose extracted last-write time is not their original's (to the two
// seconds the archive keeps).
std::string TimesDiffering(const fs::path& destination, const fs::path& originals, const Tree& tree) {
  std::string differing;
  for (const auto& [name, data] : tree)
    if (name.back() != '/' && DosTimeOf(destination / name) != DosTimeOf(originals / name)) differing += name + " ";
  return differing;
}

// Backslashes, as a Windows caller writes paths; Z:/... from the scripts works either way.
fs::path WindowsPath(std::string path) {
  std::replace(path.begin(), path.end(), '/', '\\');
  return path;
}

// An archive `pkr create --level LEVEL` made of the folder `originals` (given
// as DIR/): the library lists the level, tests it and extracts exactly that
// folder, times included.
void CheckCreatedArchive(const fs::path& archive, const fs::path& originals, uint32_t level) {
  const std::string what = archive.filename().string();
  const Tree want = ReadTree(originals);
  const size_t files = FileCount(want);
  CHECK_EQ((what + ": ACEList lists every file and folder").c_str(), List(archive), int32_t(kOk));
  CHECK_EQ((what + ": entries listed").c_str(), g_seen.listed.size(), want.size());
  CHECK_EQ((what + ": entries whose quality is not the level").c_str(),
           std::count_if(g_seen.qualities.begin(), g_seen.qualities.end(), [&](uint32_t q) { return q != level; }),
           std::ptrdiff_t(0));
  CHECK_EQ((what + ": ACETest").c_str(), Test(archive), int32_t(kOk));
  CHECK((what + ": test finds every CRC ok").c_str(), AllCrcsOk(files));
  WorkFolder work("created-" + archive.stem().string());
  CHECK_EQ((what + ": ACEExtract").c_str(), Extract(archive, work.Destination()), int32_t(kOk));
  CHECK((what + ": extraction finds every CRC ok").c_str(), AllCrcsOk(files));
  const Tree got = ReadTree(work.Destination());
  CHECK_EQ((what + ": extracted tree equals the originals").c_str(), Show(got), Show(want));
  CHECK((what + ": extracted bytes equal the originals").c_str(), got == want);
  CHECK_EQ((what + ": files carry their originals' times").c_str(), TimesDiffering(work.Destination(), originals, want),
           std::string());
}

// A drive with room left for one page of the entry's data or for none
// (tests/wine/run maps a small tmpfs as MORVIK_FULL_DRIVE, filled here to
// that point): the first takes part of a write, and the rest then fails. Both
// are the code for a full disk, with no partly written file left.
void CheckFullDisk() {
  char drive[8] = {};
  const DWORD length = GetEnvironmentVariableA("MORVIK_FULL_DRIVE", drive, sizeof drive);
  if (length == 0 || length >= sizeof drive) {
    std::printf("INFO a full disk: no small drive mapped (MORVIK_FULL_DRIVE), not tried\n");
    return;
  }
  const fs::path root = std::string(drive) + "\\";
  WorkFolder work("fulldisk");
  const fs::path archive = work.Root() / "big.ace";
  WriteAll(archive, FromBytes(ace_fixture::archive({ace_fixture::stored("big.bin", Bytes(100000, 'b'))})));
  for (const int pagesLeft : {1, 0}) {
    const std::string what = "a full disk, " + std::to_string(pagesLeft) + " page(s) left";
    RemoveTree(root / "filler");
    RemoveTree(root / "dest");
    ULARGE_INTEGER free{};
    GetDiskFreeSpaceExA(root.string().c_str(), &free, nullptr, nullptr);
    const std::string filler(size_t(free.QuadPart) - size_t(pagesLeft) * 4096, 'f');
    WriteAll(root / "filler", filler);
    CHECK_EQ((what + ": the filler fits").c_str(), uintmax_t(fs::file_size(root / "filler")), uintmax_t(filler.size()));
    g_leave_error = true;
    const int32_t result = Extract(archive, root / "dest");
    g_leave_error = false;
    CHECK_EQ((what + ": the code for a full disk").c_str(), result, int32_t(kErrFull));
    CHECK_EQ((what + ": nothing is left in the folder").c_str(), Show(ReadTree(root / "dest")), std::string());
  }
  RemoveTree(root / "filler");
  RemoveTree(root / "dest");
}

}  // namespace

int main(int argc, char** argv) {
  if (!LoadPkr()) return check::failures();
  if (argc > 1) {
    Init();
    for (int i = 1; i + 2 < argc; i += 3)
      CheckCreatedArchive(WindowsPath(argv[i]), WindowsPath(argv[i + 1]), uint32_t(std::atoi(argv[i + 2])));
    if ((argc - 1) % 3 != 0) CHECK("arguments come in ARCHIVE ORIGINALS LEVEL triples", false);
    return check::failures();
  }
  CallingConvention();
  BeforeInit();
  Init();
  const fs::path corpus = CorpusDir();
  if (fs::exists(corpus)) {
    for (const CorpusCase& c : CorpusCases(corpus)) CheckCorpusArchive(corpus, c);
    CheckFoundArchives(corpus);
    CheckArchiveData(corpus);
    CheckBrokenInput(corpus);
  } else {
    std::printf("SKIP corpus archives: %s not found\n", corpus.string().c_str());
  }
  CheckHostileNames();
  CheckFullDisk();
  return check::failures();
}
