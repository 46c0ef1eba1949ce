#include "ace/decode/archive.h"

#include <cstdlib>
#include <cstring>

namespace ace {

bool volume_name(const char* first, unsigned index, char* out, size_t out_size) {
  if (index == 0 || index > 26 * 100) return false;
  const size_t length = std::strlen(first);
  // The extension starts after the last dot that follows the last separator.
  size_t stem = length;
  for (size_t i = length; i-- > 0;) {
    if (first[i] == '.') { stem = i; break; }
    if (first[i] == '/' || first[i] == '\\' || first[i] == ':') break;
  }
  if (stem + 5 > out_size) return false;
  std::memcpy(out, first, stem);
  const unsigned n = index - 1;
  out[stem] = '.';
  out[stem + 1] = char('c' + n / 100);
  out[stem + 2] = char('0' + n / 10 % 10);
  out[stem + 3] = char('0' + n % 10);
  out[stem + 4] = '\0';
  return true;
}

namespace {
bool is_file_header(uint8_t type) { return type == kHeaderFile || type == kHeaderFile64; }
}  // namespace

ArchiveReader::~ArchiveReader() {
  std::free(header_);
  std::free(name_);
}

// Reads exactly `size` bytes; kReadFailed when the file ends first or fails.
Status ArchiveReader::read_exact(void* buffer, size_t size, size_t& got) {
  got = 0;
  while (got < size) {
    long n = source_->read(static_cast<uint8_t*>(buffer) + got, size - got);
    if (n <= 0) return read_failed(n);
    got += size_t(n);
  }
  return kOk;
}

Status ArchiveReader::read_failed(long result) {
  cause_ = result == 0 ? Cause::kCut : Cause::kNone;
  return kReadFailed;
}

// Reads the header at the current position into header_. at_end is set when
// the volume ends exactly there.
Status ArchiveReader::read_header(bool& at_end) {
  at_end = false;
  uint8_t prefix[kHeaderPrefixSize];
  size_t got;
  Status status = read_exact(prefix, sizeof prefix, got);
  if (status != kOk) {
    at_end = got == 0;
    return at_end ? kOk : status;
  }
  header_size_ = le::get16(prefix + 2);
  status = read_exact(header_, header_size_, got);
  position_ += sizeof prefix + got;
  if (status != kOk) return status;
  if (header_crc(header_, header_size_) != le::get16(prefix)) return kCorrupt;
  return kOk;
}

// The main header is the first that checks out starting within `max_scan`
// bytes: an SFX stub comes before it.
Status ArchiveReader::find_main_header(uint64_t max_scan) {
  uint64_t at;
  bool found;
  if (Status status = find_header(0, max_scan, true, at, found); status != kOk) return status;
  bool at_end;
  if (!found || !source_->seek(at)) return kNotFound;
  position_ = at;
  if (Status status = read_header(at_end); status != kOk) return status;
  return parse_main_header(header_, header_size_, main_);
}

Status ArchiveReader::open(uint64_t max_scan) {
  if (!header_) header_ = static_cast<uint8_t*>(std::malloc(kMaxHeaderSize));
  if (!name_) name_ = static_cast<char*>(std::malloc(kMaxHeaderSize + 1));
  if (!header_ || !name_) return kNoMemory;
  name_[0] = '\0';
  volume_index_ = 0;
  source_ = volumes_.open_volume(0);
  if (!source_) return kNotFound;
  have_entry_ = false;
  remaining_ = trailing_ = 0;
  return find_main_header(max_scan);
}

// A later volume starts with its own main header; an entry that continues there
// comes right after it.
Status ArchiveReader::open_next_volume() {
  if (!(main_.flags & kMainMultiVolume)) return kEnd;
  Source* next = volumes_.open_volume(volume_index_ + 1);
  if (!next) return kEnd;
  source_ = next;
  ++volume_index_;
  position_ = 0;
  bool at_end;
  Status status = read_header(at_end);
  if (status != kOk) return status;
  MainHeader header;
  if (at_end || parse_main_header(header_, header_size_, header) != kOk) return kCorrupt;
  return kOk;
}

// Moves `size` bytes on. A seek past the file's end succeeds, and the read
// after it would take the end for a clean one: the last byte passed over
// is read, so that a size running past the end is a cut archive.
Status ArchiveReader::pass_over(uint64_t size) {
  if (size == 0) return kOk;
  uint8_t last;
  if (position_ + size < position_ || !source_->seek(position_ + size - 1)) return read_failed(0);
  const long n = source_->read(&last, 1);
  if (n != 1) return read_failed(n);
  position_ += size;
  return kOk;
}

Status ArchiveReader::skip_rest() {
  uint8_t scratch[4096];
  size_t got;
  do {
    // Seeking past the data is cheap; reading is only needed across volumes.
    if (remaining_ > 0) {
      if (Status status = pass_over(remaining_); status != kOk) return status;
      remaining_ = 0;
    }
    Status status = read_packed(scratch, sizeof scratch, got);
    if (status != kOk) return status;
  } while (got > 0);
  return kOk;
}

// The first position from `from` on, up to `limit`, where a main header
// (`main`) or a file header reads and checks out (`found`), or else the
// volume's end. The window holds more than the largest header, so that every
// position is tried with all its bytes.
Status ArchiveReader::find_header(uint64_t from, uint64_t limit, bool main, uint64_t& at, bool& found) {
  constexpr size_t kWindow = 3 * kMaxHeaderSize;
  uint8_t* window = static_cast<uint8_t*>(std::malloc(kWindow));
  if (!window) return kNoMemory;
  Status status = kOk;
  found = false;
  for (uint64_t base = from;;) {
    long n = 1;
    size_t filled = 0;
    if (!source_->seek(base)) n = -1;
    while (n > 0 && filled < kWindow && (n = source_->read(window + filled, kWindow - filled)) > 0) filled += size_t(n);
    if (n < 0) {
      status = read_failed(n);
      break;
    }
    size_t i = 0;
    for (; i + kHeaderPrefixSize < filled && base + i <= limit; ++i) {
      const uint8_t* p = window + i;
      const size_t size = le::get16(p + 2);
      if (i + kHeaderPrefixSize + size > filled) {
        if (n == 0) continue;
        break;
      }
      FileHeader file;
      MainHeader header;
      if ((main ? parse_main_header(p + 4, size, header)
                : is_file_header(p[4]) ? parse_file_header(p + 4, size, file) : kCorrupt) == kOk &&
          header_crc(p + 4, size) == le::get16(p)) {
        found = true;
        break;
      }
    }
    at = base + (found || n != 0 ? i : filled);
    if (found || n == 0 || at > limit) break;
    base = at;
  }
  std::free(window);
  return status;
}

// The header at `from` did not read or check out (`complete` when all its
// bytes are in header_): a damaged header when a later one checks out or
// its own type and size look like a header's, a cut archive when such a
// header runs past the end, and otherwise bytes after the archive.
Status ArchiveReader::recover(uint64_t from, bool complete, bool& at_end) {
  uint64_t at;
  bool found;
  if (Status status = find_header(from + 1, ~uint64_t(0), false, at, found); status != kOk) return status;
  // With more than the prefix in the volume, read_header got this header's
  // size and type.
  const bool typed = at - from > kHeaderPrefixSize && header_size_ >= 3 && header_[0] != kHeaderMain &&
                     header_[0] <= kHeaderRecovery64B;
  if (!found && typed && !complete) return read_failed(0);
  // The next call goes on from there.
  position_ = at;
  if (!source_->seek(at)) return read_failed(-1);
  if (found || typed) {
    damage_at_ = from;
    cause_ = Cause::kDamagedHeader;
    return kCorrupt;
  }
  trailing_ += at - from;
  at_end = true;
  return kOk;
}

Status ArchiveReader::next() {
  if (!header_) return kBadParams;
  cause_ = Cause::kNone;
  if (have_entry_) {
    Status status = skip_rest();
    have_entry_ = false;
    if (status != kOk) return status;
  }
  for (;;) {
    const uint64_t start = position_;
    bool at_end;
    Status status = read_header(at_end);
    // A header that fails its CRC is still read for its name, to tell which
    // entry was lost.
    const bool complete = status == kCorrupt || (status == kOk && !at_end);
    HeaderInfo info{};
    name_[0] = '\0';
    if (complete) {
      if (parse_header_info(header_, header_size_, info) != kOk) {
        status = kCorrupt;
      } else if (is_file_header(info.type)) {
        if (parse_file_header(header_, header_size_, entry_) != kOk) status = kCorrupt;
        else std::memcpy(name_, entry_.name, entry_.name_size), name_[entry_.name_size] = '\0';
      }
    }
    if (status == kCorrupt || (status == kReadFailed && cause_ == Cause::kCut))
      status = recover(start, complete, at_end);
    if (status != kOk) return status;
    if (at_end) {
      // An archive may go on in a further volume; when there is none it ends here.
      status = open_next_volume();
      if (status != kOk) return status;
      continue;
    }
    if (is_file_header(info.type)) {
      entry_.name = reinterpret_cast<const uint8_t*>(name_);
      have_entry_ = true;
      remaining_ = entry_.packed_size;
      return kOk;
    }
    // Recovery records and headers of unknown types are passed over by their data size.
    if (Status status = pass_over(info.data_size); status != kOk) return status;
  }
}

Status ArchiveReader::read_packed(uint8_t* buffer, size_t size, size_t& got) {
  got = 0;
  if (!have_entry_) return kOk;
  while (remaining_ == 0) {
    if (!(entry_.flags & kFileContinuedInNext)) return kOk;
    // The entry goes on in the next volume, after that volume's main header.
    Status status = open_next_volume();
    if (status == kEnd) {
      cause_ = main_.flags & kMainMultiVolume ? Cause::kMissingVolume : Cause::kCut;
      return kReadFailed;
    }
    if (status != kOk) return status;
    bool at_end;
    status = read_header(at_end);
    if (status != kOk) return status;
    FileHeader part;
    if (at_end || parse_file_header(header_, header_size_, part) != kOk) return kCorrupt;
    if (!(part.flags & kFileContinuedFromPrevious)) return kCorrupt;
    entry_.flags = uint16_t((entry_.flags & ~kFileContinuedInNext) | (part.flags & kFileContinuedInNext));
    entry_.crc32 = part.crc32;
    remaining_ = part.packed_size;
  }
  const size_t want = remaining_ < size ? size_t(remaining_) : size;
  long n = source_->read(buffer, want);
  if (n <= 0) return read_failed(n);
  got = size_t(n);
  remaining_ -= got;
  position_ += got;
  return kOk;
}

}  // namespace ace
