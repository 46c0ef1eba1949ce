// The five entry points over the ACE library and the file layer. One call runs
// one operation (list, test or extract) over the archive from start to end,
// reporting through the caller's callbacks as it goes.
#include <cstdlib>
#include <cstring>

#include "ace/decode/archive.h"
#include "ace/format/crc32.h"
#include "ace/decode/decoder.h"
#include "pkr/archive_files.h"
#include "pkr/tool.h"
#include "pkr/names.h"
#include "pkr/unace.h"

using namespace ace_abi;

namespace {

constexpr size_t kPathSize = 4096;
constexpr uint32_t kDefaultBufferSize = 0x10000;
constexpr uint32_t kMinBufferSize = 0x1000;
constexpr uint32_t kMaxBufferSize = 0x100000;
// Progress notices between an entry's start and its end come when the
// processed count has moved by this share of the total, not per buffer: a
// caller repaints for each one, and a progress bar shows no finer steps.
constexpr uint64_t kProgressSteps = 300;

// Settings shared by the later calls. ready stays false until ACEInitDll has run, and until then
// the other entry points return kErrParams.
struct Library {
  bool ready = false;
  InitRecord init{};
} g_library;

// Holds the latest failure while a run is going, so a callback can ask for it, and the first one
// once a run has walked the whole archive.
pkr::Failure g_failure;
pkr::NameMapper g_name_mapper = nullptr;

// Reaching the end is success. Other values pass unchanged, so ace::Status and the public result
// codes must keep the same numbers.
int32_t to_result(ace::Status status) { return status == ace::kEnd ? kOk : int32_t(status); }

void fill_archive_data(const ace::MainHeader& main, ArchiveData& out) {
  out = ArchiveData{};
  out.flags = main.flags;
  out.versionCreated = main.creator_version;
  out.versionExtract = main.extract_version;
  out.host = main.host;
  out.volumeNumber = main.volume;
  out.timeCreated = main.time;
}

// One run of list, test or extract over an archive.
class Run {
 public:
  // notice_ points at this object's own records, and the destructor frees buffer_, so a Run must
  // not be copied or moved.
  Run(Operation operation, const char* archive, const FileSelection* selection)
      : operation_(operation), files_(archive), reader_(files_), selection_(selection) {
    notice_.operation = uint32_t(operation);
    notice_.globalData = &g_library.init;
    notice_.archiveData = &archive_data_;
    notice_.fileData = &file_data_;
    g_failure = {};
  }
  ~Run() { std::free(buffer_); }

  int32_t execute(const char* destination, bool drop_folders);

 private:
  const char* entry_name() const { return g_name_mapper ? g_name_mapper(reader_.entry_name()) : reader_.entry_name(); }
  bool selected(const char* name) const;
  bool needs_decoding(const ace::FileHeader& entry) const;
  ace::Status count_totals();
  ace::Status process_entry();
  ace::Status extract_folder(const char* relative);
  ace::Status open_target(const char* relative, pkr::File& file, bool& skip);
  ace::Status decode_entry(pkr::File* target);
  ace::Status make_parents(const char* relative);
  ace::Status fail(ace::Status status, ace::Cause cause);
  ace::Status report(ace::Status status, uint32_t kind, ace::Cause cause = ace::Cause::kNone);
  ace::Cause decoding_cause(ace::Status status) const;
  bool join(const char* relative, char* out) const;
  int ask(Callback callback, uint32_t kind, uint32_t code);
  void fill_file_data();
  friend class EntryOutput;
  // `step` bytes more are done; a notice follows when `always` or when the
  // count has moved far enough since the last one.
  ace::Status progress(size_t step, bool always);

  Operation operation_;
  // Must stay declared before reader_, which is constructed over it.
  pkr::ArchiveFiles files_;
  ace::ArchiveReader reader_;
  ace::Decoder decoder_;
  const FileSelection* selection_;
  const char* destination_ = nullptr;
  bool drop_folders_ = false;
  ace::Status first_error_ = ace::kOk;
  pkr::Failure first_failure_;
  uint8_t* buffer_ = nullptr;
  size_t buffer_size_ = 0;

  Notice notice_{};
  ArchiveData archive_data_{};
  FileData file_data_{};
  ProgressData progress_{};
  uint64_t unreported_ = 0;     // bytes done since the last progress notice
  uint64_t next_progress_ = 0;  // the count at which the next one is due
};

int Run::ask(Callback callback, uint32_t kind, uint32_t code) {
  // No callback counts as consent: reported errors do not stop the run, and an existing file is
  // replaced.
  if (!callback) return kAnswerYes;
  notice_.kind = kind;
  notice_.code = code;
  notice_.progress = nullptr;
  return callback(&notice_);
}

ace::Status Run::progress(size_t step, bool always) {
  progress_.totalProcessedSize += step;
  unreported_ += step;
  if (!always && progress_.totalProcessedSize < next_progress_) return ace::kOk;
  next_progress_ = progress_.totalProcessedSize + progress_.totalSize / kProgressSteps;
  progress_.address = 0;
  progress_.size = uint32_t(unreported_);
  unreported_ = 0;
  notice_.kind = kKindProgress;
  notice_.code = kStateProgress;
  notice_.progress = &progress_;
  if (g_library.init.stateCallback && g_library.init.stateCallback(&notice_) == kAnswerCancel) return ace::kCancelled;
  return ace::kOk;
}

// Records a failure with its cause; returns it.
ace::Status Run::fail(ace::Status status, ace::Cause cause) {
  g_failure = {status, cause, reader_.missing_volume()};
  if (first_error_ == ace::kOk) {
    first_error_ = status;
    first_failure_ = g_failure;
  }
  return status;
}

// Records a failure of the current entry, asks the error callback, and says
// whether the run goes on (kOk) or ends (kCancelled).
ace::Status Run::report(ace::Status status, uint32_t kind, ace::Cause cause) {
  fail(status, cause);
  // The failure is recorded before the callback runs, so the callback can look up its cause. An
  // answer other than cancel goes on, a "no" included.
  return ask(g_library.init.errorCallback, kind, uint32_t(status)) == kAnswerCancel ? ace::kCancelled : ace::kOk;
}

// Why decoding the current entry failed, or its CRC did not match (kCorrupt).
ace::Cause Run::decoding_cause(ace::Status status) const {
  if (status == ace::kReadFailed) return reader_.cause();
  if (status != ace::kCorrupt) return ace::Cause::kNone;
  const ace::Cause cause = decoder_.cause();
  // A CRC mismatch after a complete decode leaves the decoder with no cause of its own, so the
  // data is called damaged.
  return cause == ace::Cause::kNone ? ace::Cause::kDamaged : cause;
}

// An exclude match beats an include match; a missing or empty list sets no limit.
bool Run::selected(const char* name) const {
  const FileSelection* s = selection_;
  if (!s) return true;
  const bool full = s->fullMatch != 0;
  if (s->fileList && s->fileList[0] && !pkr::matches_list(name, s->fileList, full)) return false;
  return !(s->excludeList && s->excludeList[0] && pkr::matches_list(name, s->excludeList, full));
}

// Entries that are not wanted are still decoded in a solid archive: the ones
// after them build on their dictionary.
bool Run::needs_decoding(const ace::FileHeader& entry) const {
  // Gives false for folders and stored entries even in a solid archive, so unwanted ones are
  // passed over without decoding.
  return entry.method != ace::kMethodStored && (reader_.main().flags & ace::kMainSolid) && !entry.is_directory();
}

void Run::fill_file_data() {
  const ace::FileHeader& e = reader_.entry();
  file_data_.name = entry_name();
  file_data_.packedSize = uint32_t(e.packed_size);
  file_data_.originalSize = uint32_t(e.original_size);
  file_data_.crc32 = e.crc32;
  file_data_.attributes = e.attributes;
  file_data_.time = e.time;
  file_data_.method = e.method;
  file_data_.quality = e.quality;
  file_data_.flags = e.flags;
}

// The progress bar runs over the whole operation, so the totals come first.
ace::Status Run::count_totals() {
  ace::Status status;
  while ((status = reader_.next()) == ace::kOk || reader_.cause() == ace::Cause::kDamagedHeader) {
    const ace::FileHeader& e = reader_.entry();
    if (status != ace::kOk || e.is_directory() || !selected(entry_name())) continue;
    progress_.totalSize += e.original_size;
    progress_.totalCompressedSize += e.packed_size;
  }
  return status;
}

bool Run::join(const char* relative, char* out) const {
  const size_t base = std::strlen(destination_);
  // "out" and "a.txt" need 3 + 1 + 5 + 1 = 10 bytes with the ending zero; after "out/" no
  // separator is added, and an empty destination leaves the path as it is.
  const bool separate = base > 0 && destination_[base - 1] != '\\' && destination_[base - 1] != '/';
  const size_t rest = std::strlen(relative);
  if (base + separate + rest + 1 > kPathSize) return false;
  std::memcpy(out, destination_, base);
  if (separate) out[base] = pkr::kSeparator;
  std::memcpy(out + base + separate, relative, rest + 1);
  return true;
}

ace::Status Run::make_parents(const char* relative) {
  char path[kPathSize];
  if (!join(relative, path)) return ace::kOpenFailed;
  const size_t start = std::strlen(path) - std::strlen(relative);
  for (size_t i = start; path[i]; ++i) {
    if (path[i] != pkr::kSeparator) continue;
    path[i] = '\0';
    const ace::Status made = pkr::make_directory(path);
    path[i] = pkr::kSeparator;
    if (made != ace::kOk) return made;
  }
  return ace::kOk;
}

ace::Status Run::extract_folder(const char* relative) {
  char path[kPathSize];
  ace::Status status = make_parents(relative);
  if (status == ace::kOk) status = join(relative, path) ? pkr::make_directory(path) : ace::kOpenFailed;
  return status == ace::kOk ? ace::kOk : report(status, kKindRealFile);
}

// Creates the entry's file; `skip` when the caller declined to overwrite an
// existing one or the file could not be created (and the run goes on).
ace::Status Run::open_target(const char* relative, pkr::File& file, bool& skip) {
  skip = false;
  char path[kPathSize];
  ace::Status status = make_parents(relative);
  if (status == ace::kOk && !join(relative, path)) status = ace::kOpenFailed;
  if (status == ace::kOk) {
    if (pkr::path_kind(path) != pkr::PathKind::kNone) {
      const int answer = ask(g_library.init.requestCallback, kKindRealFile, kRequestOverwrite);
      if (answer == kAnswerCancel) return ace::kCancelled;
      if (answer == kAnswerNo) {
        skip = true;
        return ace::kOk;
      }
    }
    if ((status = file.create(path)) == ace::kOk) return ace::kOk;
  }
  skip = true;
  return report(status, kKindRealFile);
}

// Feeds decoded bytes through the CRC into the target file (if any), in
// buffers of the caller's size, counting each buffer's bytes as done.
class EntryOutput final : public ace::Output {
 public:
  EntryOutput(Run& run, pkr::File* target, bool count) : run_(run), target_(target), count_(count) {}

  // The CRC takes in the bytes as they arrive, apart from the buffering. The buffer is flushed the
  // moment it is full, so there is room at the top of each loop round and the copy moves forward.
  ace::Status write(const uint8_t* data, size_t size) override {
    crc_ = ace::crc32_update(crc_, data, size);
    while (size > 0) {
      const size_t room = run_.buffer_size_ - used_;
      const size_t take = size < room ? size : room;
      std::memcpy(run_.buffer_ + used_, data, take);
      used_ += take;
      data += take;
      size -= take;
      if (used_ == run_.buffer_size_) {
        ace::Status status = flush();
        if (status != ace::kOk) return status;
      }
    }
    return ace::kOk;
  }

  ace::Status flush() {
    if (used_ == 0) return ace::kOk;
    if (target_) {
      ace::Status status = target_->write(run_.buffer_, used_);
      if (status != ace::kOk) return status;
    }
    const size_t step = used_;
    used_ = 0;
    return count_ ? run_.progress(step, false) : ace::kOk;
  }

  uint32_t crc() const { return crc_; }

 private:
  Run& run_;
  pkr::File* target_;
  bool count_;
  size_t used_ = 0;
  uint32_t crc_ = ace::kCrcInit;
};

ace::Status Run::decode_entry(pkr::File* target) {
  const ace::FileHeader& e = reader_.entry();
  const bool counted = operation_ != kOperationList && selected(entry_name());
  EntryOutput output(*this, target, counted);
  ace::Status status = decoder_.decode(reader_, e.original_size, output);
  if (status == ace::kOk) status = output.flush();
  // The entry's end shows on the bar before its CRC result, unless the last
  // buffer's notice has told it.
  if (status == ace::kOk && counted && unreported_ > 0) status = progress(0, true);
  if (status != ace::kOk) decoder_.abandon();
  // A damaged entry costs only itself: the next one starts afresh, or in a
  // solid archive its own CRC tells whether the damage reached it.
  if (status == ace::kCorrupt && !counted) return ace::kOk;
  if (status != ace::kOk && status != ace::kCancelled) fail(status, decoding_cause(status));
  if (!counted) return status;
  if (status == ace::kCorrupt) {
    notice_.crcOk = 0;
    ask(g_library.init.stateCallback, kKindCrcCheck, kStateEndCrcCheck);
    return report(status, kKindArchivedFile, decoding_cause(status));
  }
  if (status != ace::kOk) return status;
  // The CRC field may be updated by a later volume's part of the entry.
  const bool crc_ok = output.crc() == reader_.entry().crc32;
  notice_.kind = kKindCrcCheck;
  notice_.code = kStateEndCrcCheck;
  notice_.crcOk = crc_ok;
  if (g_library.init.stateCallback) g_library.init.stateCallback(&notice_);
  if (target) target->set_time(reader_.entry().time);
  if (!crc_ok) return report(ace::kCorrupt, kKindArchivedFile, decoding_cause(ace::kCorrupt));
  // Only a file that checks out takes its name (see File::create).
  if (target && (status = target->commit(reader_.entry().attributes)) != ace::kOk) return report(status, kKindRealFile);
  return ace::kOk;
}

ace::Status Run::process_entry() {
  const ace::FileHeader& e = reader_.entry();
  const char* name = entry_name();
  fill_file_data();
  const bool wanted = selected(name);
  if (operation_ == kOperationList) {
    if (wanted) ask(g_library.init.stateCallback, kKindArchivedFile, kStateStartFile);
    return ace::kOk;
  }
  if (!wanted && !needs_decoding(e)) return ace::kOk;

  char relative[kPathSize];
  const bool safe = pkr::relative_path(name, drop_folders_, relative, sizeof relative);
  if (e.is_directory()) {
    if (!wanted || operation_ != kOperationExtract || drop_folders_) return ace::kOk;
    return safe ? extract_folder(relative) : report(ace::kRefused, kKindArchivedFile, ace::Cause::kUnsafeName);
  }
  ace::Status status = decoder_.start(e);
  if (status != ace::kOk) return wanted ? report(status, kKindArchivedFile, decoder_.cause()) : ace::kOk;

  pkr::File file;
  bool write = wanted && operation_ == kOperationExtract;
  if (write && !safe) {
    // The name would lead outside the destination: decode for the entries
    // after it, write nothing.
    if ((status = report(ace::kRefused, kKindArchivedFile, ace::Cause::kUnsafeName)) != ace::kOk) return status;
    write = false;
  }
  if (write) {
    bool skip;
    if ((status = open_target(relative, file, skip)) != ace::kOk) return status;
    write = !skip;
  }
  if (wanted) {
    ask(g_library.init.stateCallback, kKindArchivedFile, kStateStartFile);
    if ((status = progress(0, true)) != ace::kOk) return status;
  }
  return decode_entry(write ? &file : nullptr);
}

int32_t Run::execute(const char* destination, bool drop_folders) {
  destination_ = destination;
  drop_folders_ = drop_folders;
  uint32_t size = g_library.init.fileBufferSize;
  if (size == 0) size = kDefaultBufferSize;
  buffer_size_ = size < kMinBufferSize ? kMinBufferSize : size > kMaxBufferSize ? kMaxBufferSize : size;
  buffer_ = static_cast<uint8_t*>(std::malloc(buffer_size_));
  if (!buffer_) return kErrMemory;

  // The destination itself may be missing still (one level is made).
  if (operation_ == kOperationExtract && destination[0]) pkr::make_directory(destination);
  const uint32_t scan = g_library.init.maxArchiveScanBytes;
  ace::Status status = reader_.open(scan);
  if (status != ace::kOk) return to_result(status);
  fill_archive_data(reader_.main(), archive_data_);

  if (operation_ != kOperationList) {
    // A header that fails here fails again below, in its place.
    count_totals();
    if ((status = reader_.open(scan)) != ace::kOk) return to_result(status);
  }
  notice_.fileData = nullptr;
  if (ask(g_library.init.stateCallback, kKindArchive, kStateStartArchive) == kAnswerCancel) return kErrUserCancel;
  notice_.fileData = &file_data_;
  while ((status = reader_.next()) == ace::kOk || reader_.cause() == ace::Cause::kDamagedHeader) {
    if (status != ace::kOk) {
      // The entry the header stood for is lost; the reader goes on behind it.
      // Only the name (when its bytes give one) stands for it in the notice.
      file_data_.name = entry_name();
      status = report(status, kKindArchivedFile, ace::Cause::kDamagedHeader);
    } else {
      status = process_entry();
    }
    if (status != ace::kOk) return to_result(status);
  }
  if (status != ace::kEnd) {
    fail(status, reader_.cause_of(status));
    return to_result(status);
  }
  g_failure = first_failure_;
  return to_result(first_error_);
}

bool ready_with(const void* record, const char* archive) { return g_library.ready && record && archive; }

}  // namespace

const pkr::Failure& pkr::last_failure() { return g_failure; }
void pkr::set_name_mapper(NameMapper mapper) { g_name_mapper = mapper; }

extern "C" {

int32_t ACE_API ACEInitDll(InitRecord* init) {
  if (!init) return kErrParams;
  // The record lives only during this call; the buffer and texts it points
  // to stay valid for the program's run.
  g_library.init = *init;
  g_library.ready = true;
  return kOk;
}

int32_t ACE_API ACEReadArchiveData(const char* archiveName, ReadArchiveDataRecord* data) {
  // Works without a Run, so no callback is made and the last failure stays as it was.
  if (!ready_with(data, archiveName) || !data->archiveData) return kErrParams;
  pkr::ArchiveFiles files(archiveName);
  ace::ArchiveReader reader(files);
  ace::Status status = reader.open(g_library.init.maxArchiveScanBytes);
  if (status != ace::kOk) return to_result(status);
  fill_archive_data(reader.main(), *data->archiveData);
  return kOk;
}

int32_t ACE_API ACEList(const char* archiveName, ListRecord* list) {
  if (!ready_with(list, archiveName)) return kErrParams;
  Run run(kOperationList, archiveName, &list->files);
  return run.execute("", false);
}

int32_t ACE_API ACETest(const char* archiveName, TestRecord* test) {
  if (!ready_with(test, archiveName)) return kErrParams;
  Run run(kOperationTest, archiveName, &test->files);
  return run.execute("", false);
}

int32_t ACE_API ACEExtract(const char* archiveName, ExtractRecord* extract) {
  if (!ready_with(extract, archiveName) || !extract->destinationDir) return kErrParams;
  Run run(kOperationExtract, archiveName, &extract->files);
  // A nonzero excludePath makes the run pass folder entries over and has relative_path drop the
  // folders from the names of files.
  return run.execute(extract->destinationDir, extract->excludePath != 0);
}

}  // extern "C"
