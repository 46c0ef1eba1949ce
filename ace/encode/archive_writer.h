// Writes a solid ACE 2.0 archive: the main header, then for each entry its
// file header and packed data. Entries are packed in the order given, all in
// one dictionary, with compression type 2 (LZ77 with the mode switches).
//
// Files are read while they are packed, a piece at a time, and the packed
// data goes straight to the output: memory is set by the dictionary, not by
// the input. Each file header is written first with blank sizes and CRC and
// filled in once its entry is packed.
#pragma once

#include <cstdint>
#include <ostream>
#include <filesystem>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "ace/format/format.h"
#include "ace/encode/filters.h"
#include "ace/encode/lz_encoder.h"
#include "ace/encode/bytes.h"

namespace ace {


// The quality levels the file headers record: 0 fastest .. 5 best.
// The default packs a mixed folder at about 2 MB/s, smaller than zstd -22.
inline constexpr unsigned kMaxLevel = 5, kDefaultLevel = 2;
// How hard the match finder and the parser work at `level`.
LzOptions level_options(unsigned level);

struct ArchiveEntry {
  std::string name;  // relative, folders separated by backslashes
  bool is_folder = false;
  uint32_t attributes = kAttrArchive;
  uint32_t dos_time = 0;
  Bytes data;                    // the content, unless `source` names a file
  std::filesystem::path source;  // read while packing; must still be `source_size` bytes then
  uint64_t source_size = 0;      // of `source`
  // When `source` was last written as it was listed: a file written again
  // while it is packed (even at the same size) is refused.
  std::optional<std::filesystem::file_time_type> modified;
  uint64_t size() const { return source.empty() ? uint64_t(data.size()) : source_size; }
};

struct EntryReport {
  std::string name;
  uint64_t original = 0, packed = 0;
  std::string filter;  // the mode that packed it, "" for plain LZ77
  bool is_folder = false;
  uint32_t crc = 0;    // of the bytes read, as the header records it
};

// A failure of the input or the output, said for the user.
class ArchiveError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A fault of the writer itself, not of the user's input: the archive it was
// making would not have read back. Said with the entry it concerns.
class InternalFault : public ArchiveError {
 public:
  using ArchiveError::ArchiveError;
};

// Where the archive goes: appended to in order; a header already written is
// written again, at the same size, once its entry is packed.
class ArchiveOutput {
 public:
  virtual ~ArchiveOutput() = default;
  virtual void write(const uint8_t* data, size_t size) = 0;
  virtual void rewrite(uint64_t at, const Bytes& bytes) = 0;
  // Drops what was written from `at` on; what is written next takes its
  // place. A stream cannot shrink: the archive ends at written() whatever
  // lies beyond it (OutputFile cuts it off).
  virtual void rewind(uint64_t at) = 0;
  virtual uint64_t written() const = 0;
  // After the last write: everything stored.
  virtual void flush() {}
};

class MemoryOutput final : public ArchiveOutput {
 public:
  void write(const uint8_t* data, size_t size) override { bytes.insert(bytes.end(), data, data + size); }
  void rewrite(uint64_t at, const Bytes& b) override { std::copy(b.begin(), b.end(), bytes.begin() + std::ptrdiff_t(at)); }
  void rewind(uint64_t at) override { bytes.resize(size_t(at)); }
  uint64_t written() const override { return bytes.size(); }
  Bytes bytes;
};

// Appends to an open stream from where it stands (a file after an installer
// stub, say); throws ArchiveError when the disk is full or a write fails.
class StreamOutput final : public ArchiveOutput {
 public:
  StreamOutput(std::ostream& stream, std::string name);
  void write(const uint8_t* data, size_t size) override;
  void rewrite(uint64_t at, const Bytes& bytes) override;
  void rewind(uint64_t at) override;
  uint64_t written() const override { return written_; }
  void flush() override;

 private:
  void check() const;
  std::ostream& stream_;
  std::string name_;
  std::streamoff start_;
  uint64_t written_ = 0;
};

struct ArchiveOptions {
  unsigned level = kDefaultLevel;
  bool filters = true;
  unsigned dictionary_bits = 0;  // 10..22; 0 chooses one that holds all data
  // The match finder's and the parser's effort instead of the level's (the
  // headers still record `level`): for tests and fuzzing that want the
  // level's code paths at less cost, or chunks that end often.
  std::optional<LzOptions> lz;
  // Chooses each file's filter from its start (kFilterSample bytes at most); choose_filter() when empty.
  std::function<FilterChoice(const Bytes& sample)> choose_filter;
  // Called now and then with the bytes read so far and the total.
  std::function<void(uint64_t done, uint64_t total)> progress;
};

// The smallest dictionary (in bits, 10..22) that holds `size` bytes.
unsigned dictionary_bits_for(uint64_t size);

// Throws ArchiveError for an entry the format cannot hold (a name longer than
// a header allows, a file of 4 GiB or more), a file that cannot be read or
// changed while it was packed, and a failing output.
void write_archive(const std::vector<ArchiveEntry>& entries, ArchiveOutput& out, const ArchiveOptions& options = {},
                     std::vector<EntryReport>* report = nullptr);
Bytes write_archive(const std::vector<ArchiveEntry>& entries, const ArchiveOptions& options = {},
                      std::vector<EntryReport>* report = nullptr);

}  // namespace ace
