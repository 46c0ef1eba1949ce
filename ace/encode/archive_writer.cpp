#include "ace/encode/archive_writer.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>

#if !defined(_WIN32)
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include "ace/format/crc32.h"
#include "ace/format/format.h"
#include "ace/format/headers.h"
#include "platform/little_endian.h"

namespace ace {
namespace {

constexpr uint8_t kVersion = 20;  // ACE 2.0
constexpr uint8_t kHostWin32 = 2;
constexpr size_t kFileHeaderFixed = 1 + 2 + 4 + 4 + 4 + 4 + 4 + 6 + 2;
constexpr uint64_t kMaxFieldSize = 0xFFFFFFFFu;  // what a 32-bit size field holds
constexpr size_t kReadPiece = size_t(1) << 16;

// HEAD_CRC HEAD_SIZE, then the body.
Bytes header_bytes(const Bytes& body) {
  Bytes out;
  out.reserve(4 + body.size());
  le::append16(out, header_crc(body.data(), body.size()));
  le::append16(out, uint32_t(body.size()));
  out.insert(out.end(), body.begin(), body.end());
  return out;
}

Bytes main_header_bytes(uint32_t time) {
  Bytes h;
  h.reserve(32);
  h.push_back(kHeaderMain);
  le::append16(h, kMainSolid);
  h.insert(h.end(), std::begin(kSignature), std::end(kSignature));
  h.push_back(kVersion);  // needed to extract
  h.push_back(kVersion);  // made by
  h.push_back(kHostWin32);
  h.push_back(0);  // volume
  le::append32(h, time);
  h.resize(h.size() + 8);  // reserved
  return h;
}

struct Packed {
  uint32_t size = 0, crc = 0;
  uint8_t method = kMethodBlocked;
};

Bytes file_header_bytes(const ArchiveEntry& e, const Packed& packed, uint8_t quality, uint16_t params) {
  Bytes h;
  h.reserve(kFileHeaderFixed + e.name.size());
  h.push_back(kHeaderFile);
  // Folders carry no data, so nothing of them goes on to the next entry.
  le::append16(h, kFlagAddSize | (e.is_folder ? 0 : kFileSolid));
  le::append32(h, packed.size);
  le::append32(h, uint32_t(e.size()));
  le::append32(h, e.dos_time);
  le::append32(h, e.is_folder ? (e.attributes | kAttrDirectory) : e.attributes);
  le::append32(h, e.is_folder ? 0xFFFFFFFFu : packed.crc);
  h.push_back(packed.method);
  h.push_back(quality);
  le::append16(h, params);
  le::append16(h, 0);  // reserved
  le::append16(h, uint32_t(e.name.size()));
  put_text(h, e.name);
  return header_bytes(h);
}

void check_storable(const ArchiveEntry& e) {
  if (e.name.empty()) throw ArchiveError("an entry without a name");
  if (e.name.size() > kMaxHeaderSize - kFileHeaderFixed)
    throw ArchiveError("name too long for an archive header: " + e.name.substr(0, 80) + "...");
  if (e.size() >= kMaxFieldSize)
    throw ArchiveError("file of 4 GiB or more, which the archive's size fields cannot hold: " + e.name);
}

// The path as the system names it: on Windows fopen would take the ANSI code
// page, which cannot name every file. Elsewhere a file listed as regular may
// have become a FIFO or a device since, whose opening would wait for a
// writer: it is opened without waiting, and taken only when still a regular
// file (`irregular` otherwise).
std::FILE* open_to_read(const std::filesystem::path& path, bool& irregular) {
  irregular = false;
#if defined(_WIN32)
  return _wfopen(path.c_str(), L"rb");
#else
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return nullptr;
  struct stat st;
  const bool stated = fstat(fd, &st) == 0;
  irregular = stated && !S_ISREG(st.st_mode);
  std::FILE* file =
      stated && !irregular && fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK) == 0 ? fdopen(fd, "rb") : nullptr;
  if (!file) {
    const int error = errno;
    ::close(fd);
    errno = error;
  }
  return file;
#endif
}

struct Closer {
  void operator()(std::FILE* f) const { std::fclose(f); }
};

// An entry's bytes as the encoder takes them: read a piece at a time from
// its file (or its data), summed into the CRC, put through its filter.
class EntryInput {
 public:
  EntryInput(const ArchiveEntry& entry, const ArchiveOptions& options, std::function<void(size_t)> on_read)
      : entry_(entry), on_read_(std::move(on_read)) {
    if (!entry.source.empty()) {
      bool irregular;
      file_.reset(open_to_read(entry.source, irregular));
      if (irregular) throw ArchiveError(entry.source.string() + " is no longer a regular file; it changed while packed");
      if (!file_) fail("cannot open");
    }
    Bytes sample(size_t(std::min<uint64_t>(entry.size(), kFilterSample)));
    read_raw(sample.data(), sample.size());
    if (options.filters) choice_ = options.choose_filter ? options.choose_filter(sample) : choose_filter(sample);
    if (choice_.kind == FilterChoice::kExe) {
      const Bytes tail = read_tail(sample);
      if (!exe_may_end_with(tail.data(), tail.size())) choice_ = {};
    }
    filter_ = FilterStream(choice_, entry.size());
    take(sample);
  }

  FilterChoice choice() const { return choice_; }
  uint32_t crc() const { return crc_; }

  // The encoder's pull: exactly `size` filtered bytes.
  void read(uint8_t* to, size_t size) {
    while (ready_.size() - ready_at_ < size) {
      const size_t piece = size_t(std::min<uint64_t>(kReadPiece, entry_.size() - read_));
      if (piece == 0) {
        filter_.finish(ready_);
        break;
      }
      Bytes raw(piece);
      read_raw(raw.data(), piece);
      take(raw);
    }
    std::copy_n(ready_.begin() + std::ptrdiff_t(ready_at_), size, to);
    ready_at_ += size;
  }

  // After the last byte: the file must end where it ended when listed, and
  // not have been written since.
  void finish() {
    if (!file_) return;
    if (std::fgetc(file_.get()) != EOF) throw ArchiveError(entry_.source.string() + " grew while it was packed");
    std::error_code error;
    if (entry_.modified && std::filesystem::last_write_time(entry_.source, error) != *entry_.modified)
      throw ArchiveError(entry_.source.string() + " changed while it was packed");
  }

 private:
  [[noreturn]] void fail(const char* what) const {
    throw ArchiveError(std::string(what) + " " + entry_.source.string() + ": " + std::strerror(errno));
  }

  void read_raw(uint8_t* to, size_t size) {
    if (file_) {
      errno = 0;
      const size_t got = std::fread(to, 1, size, file_.get());
      if (got < size && std::ferror(file_.get())) fail("cannot read");
      if (got < size) throw ArchiveError(entry_.source.string() + " shrank while it was packed");
    } else {
      std::copy_n(entry_.data.begin() + std::ptrdiff_t(read_), size, to);
    }
    crc_ = crc32_update(crc_, to, size);
    read_ += size;
    on_read_(size);
  }

  // The entry's last kExeTail bytes (all of it when shorter): from the
  // sample where it reaches them, else read ahead of the rest (not counted
  // as read: the stream takes them again in turn).
  Bytes read_tail(const Bytes& sample) {
    const size_t size = size_t(std::min<uint64_t>(entry_.size(), kExeTail));
    if (read_ == entry_.size()) return Bytes(sample.end() - std::ptrdiff_t(size), sample.end());
    if (!file_) return Bytes(entry_.data.end() - std::ptrdiff_t(size), entry_.data.end());
    Bytes tail(size);
    std::FILE* f = file_.get();
    errno = 0;
    if (std::fseek(f, -long(size), SEEK_END) != 0 || std::fread(tail.data(), 1, size, f) != size ||
        std::fseek(f, long(read_), SEEK_SET) != 0)
      fail("cannot read");
    return tail;
  }

  void take(const Bytes& raw) {
    ready_.erase(ready_.begin(), ready_.begin() + std::ptrdiff_t(ready_at_));
    ready_at_ = 0;
    filter_.put(raw.data(), raw.size(), ready_);
  }

  const ArchiveEntry& entry_;
  std::function<void(size_t)> on_read_;
  std::unique_ptr<std::FILE, Closer> file_;
  FilterChoice choice_;
  FilterStream filter_{{}, 0};
  uint64_t read_ = 0;
  uint32_t crc_ = kCrcInit;
  Bytes ready_;  // filtered, not yet taken from readyAt_ on
  size_t ready_at_ = 0;
};

// The files of one solid stream, packed in turn through one encoder.
class SolidStream {
 public:
  SolidStream(LzEncoder& encoder, ArchiveOutput& out, const ArchiveOptions& options, std::function<void(size_t)> on_read)
      : encoder_(encoder), out_(out), options_(options), on_read_(std::move(on_read)) {}

  // Writes the file's data; `choice` is the filter it went through.
  Packed add(const ArchiveEntry& e, FilterChoice& choice) {
    EntryInput input(e, options_, on_read_);
    choice = input.choice();
    const uint64_t data_at = out_.written();
    const bool filter_before = filter_on_;
    uint64_t size = e.size() > 0 ? encode(e, input) : 0;
    input.finish();
    Packed packed;
    packed.crc = input.crc();
    if (size >= e.size()) {
      // An entry that does not shrink is stored instead, as the archiver's
      // archives store such entries among packed ones.
      packed.method = kMethodStored;
      if (size > 0) {
        store_instead(e, packed.crc, data_at);
        encoder_.bar_last_entry(e.size());
        filter_on_ = filter_before;
        choice = {};
        size = e.size();
      }
    }
    if (size > kMaxFieldSize) throw ArchiveError("packed data of 4 GiB or more, which the archive cannot hold: " + e.name);
    packed.size = uint32_t(size);
    return packed;
  }

 private:
  // Packs the entry's bytes; returns the packed size.
  uint64_t encode(const ArchiveEntry& e, EntryInput& input) {
    std::vector<ModeSwitch> switches = filter_switches(input.choice(), e.size());
    // Whether a mode carries over into the next entry has not been seen:
    // such an entry starts with its own switch, as the archiver's do.
    if (filter_on_ && (switches.empty() || switches[0].at != 0))
      switches.insert(switches.begin(), ModeSwitch{0, {{kModeLz77, kModeBits}}});
    filter_on_ = !switches.empty() && switches.back().params[0].first != kModeLz77;
    uint64_t size = 0;
    try {
      encoder_.encode_entry(
          e.size(), switches, [&](uint8_t* to, size_t n) { input.read(to, n); },
          [&](const Bytes& bytes) {
            out_.write(bytes.data(), bytes.size());
            size += bytes.size();
          });
    } catch (const MatchFault& fault) {
      throw InternalFault("internal fault: the writer made " + std::string(fault.what()) + " at byte " +
                          std::to_string(fault.position) + " of entry " + e.name +
                          "; nothing was kept. Please report this with the input.");
    }
    return size;
  }

  // Writes the entry's bytes as they are in place of its packed data, from
  // `data_at` on. A file is read again: it must give the bytes that were
  // packed (`crc`).
  void store_instead(const ArchiveEntry& e, uint32_t crc, uint64_t data_at) {
    out_.rewind(data_at);
    if (e.source.empty()) {
      out_.write(e.data.data(), e.data.size());
      return;
    }
    bool irregular;
    std::unique_ptr<std::FILE, Closer> file(open_to_read(e.source, irregular));
    if (irregular) throw ArchiveError(e.source.string() + " is no longer a regular file; it changed while packed");
    Bytes piece(kReadPiece);
    uint32_t again = kCrcInit;
    uint64_t left = e.size();
    errno = 0;
    while (left > 0 && file) {
      const size_t want = size_t(std::min<uint64_t>(left, piece.size()));
      if (std::fread(piece.data(), 1, want, file.get()) != want) break;
      again = crc32_update(again, piece.data(), want);
      out_.write(piece.data(), want);
      left -= want;
    }
    if (!file || (left > 0 && std::ferror(file.get())))
      throw ArchiveError("cannot read " + e.source.string() + ": " + std::strerror(errno));
    if (left > 0 || again != crc) throw ArchiveError(e.source.string() + " changed while it was packed");
  }

  LzEncoder& encoder_;
  ArchiveOutput& out_;
  const ArchiveOptions& options_;
  std::function<void(size_t)> on_read_;
  bool filter_on_ = false;  // the entry before ended in a mode other than LZ77
};

struct Totals {
  uint64_t bytes = 0;
  uint32_t newest = 0;
};

Totals sum_entries(const std::vector<ArchiveEntry>& entries) {
  Totals t;
  for (const ArchiveEntry& e : entries) {
    check_storable(e);
    t.bytes += e.size();
    t.newest = std::max(t.newest, e.dos_time);
  }
  return t;
}

}  // namespace

LzOptions level_options(unsigned level) {
  // depth, nice length, passes. The default is the fastest setting that
  // still packs scale_bench's mixed folder smaller than zstd -22.
  static constexpr LzOptions kLevels[kMaxLevel + 1] = {
      {1, 8, 1}, {2, 12, 1}, {4, 16, 1}, {8, 32, 1}, {16, 64, 1}, {96, 200, 3},
  };
  return kLevels[std::min(level, kMaxLevel)];
}

StreamOutput::StreamOutput(std::ostream& stream, std::string name)
    : stream_(stream), name_(std::move(name)), start_(stream.tellp()) {
  check();
}

void StreamOutput::check() const {
  if (stream_) return;
  if (errno == ENOSPC) throw ArchiveError("the disk is full: cannot write " + name_);
  throw ArchiveError("cannot write " + name_ + (errno ? std::string(": ") + std::strerror(errno) : std::string()));
}

void StreamOutput::write(const uint8_t* data, size_t size) {
  errno = 0;
  stream_.write(reinterpret_cast<const char*>(data), std::streamsize(size));
  check();
  written_ += size;
}

void StreamOutput::rewrite(uint64_t at, const Bytes& bytes) {
  errno = 0;
  const std::streampos end = stream_.tellp();
  stream_.seekp(start_ + std::streamoff(at));
  stream_.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
  stream_.seekp(end);
  check();
}

void StreamOutput::rewind(uint64_t at) {
  errno = 0;
  stream_.seekp(start_ + std::streamoff(at));
  check();
  written_ = at;
}

void StreamOutput::flush() {
  errno = 0;
  stream_.flush();
  check();
}

unsigned dictionary_bits_for(uint64_t size) {
  unsigned bits = kMinDictionaryBits;
  while (bits < kMaxDictionaryBits && (uint64_t(1) << bits) < size) ++bits;
  return bits;
}

void write_archive(const std::vector<ArchiveEntry>& entries, ArchiveOutput& out, const ArchiveOptions& options,
                     std::vector<EntryReport>* report) {
  const Totals totals = sum_entries(entries);
  const unsigned bits = options.dictionary_bits ? std::clamp(options.dictionary_bits, kMinDictionaryBits, kMaxDictionaryBits)
                                               : dictionary_bits_for(totals.bytes);
  const uint16_t params = uint16_t(bits - kMinDictionaryBits);
  const uint8_t quality = uint8_t(std::min(options.level, kMaxLevel));
  LzEncoder encoder(size_t(1) << bits, totals.bytes, options.lz.value_or(level_options(options.level)));

  const Bytes main = header_bytes(main_header_bytes(totals.newest));
  out.write(main.data(), main.size());
  uint64_t done = 0;
  auto on_read = [&](size_t size) {
    done += size;
    if (options.progress) options.progress(done, totals.bytes);
  };
  SolidStream stream{encoder, out, options, on_read};
  for (const ArchiveEntry& e : entries) {
    const uint64_t header_at = out.written();
    Bytes header = file_header_bytes(e, {}, quality, params);
    out.write(header.data(), header.size());
    Packed packed;
    FilterChoice choice;
    if (!e.is_folder) packed = stream.add(e, choice);
    out.rewrite(header_at, file_header_bytes(e, packed, quality, params));
    if (report) report->push_back({e.name, e.size(), packed.size, choice.name(), e.is_folder, packed.crc});
  }
  out.flush();
}

Bytes write_archive(const std::vector<ArchiveEntry>& entries, const ArchiveOptions& options,
                      std::vector<EntryReport>* report) {
  MemoryOutput out;
  write_archive(entries, out, options, report);
  return std::move(out.bytes);
}

}  // namespace ace
