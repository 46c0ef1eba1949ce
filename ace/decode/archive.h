// Walking an ACE archive: finds the main header (possibly after an SFX stub),
// then yields file entries one by one and streams each entry's packed data,
// following an entry that is split over several volumes.
#pragma once

#include <cstddef>
#include <cstdint>

#include "ace/format/headers.h"
#include "ace/format/status.h"
#include "ace/format/stream.h"

namespace ace {

// A readable, seekable file.
class Source {
 public:
  // Bytes read (0 at the end of the file), or -1 on a read error.
  virtual long read(void* buffer, size_t size) = 0;
  virtual bool seek(uint64_t position) = 0;

 protected:
  ~Source() = default;
};

// The files of a (possibly multi-volume) archive. Volume 0 is the file named
// by the caller; later ones follow `volume_name`.
class Volumes {
 public:
  // The volume's source, or null when it cannot be opened. Opening a volume
  // may close the previous one.
  virtual Source* open_volume(unsigned index) = 0;

 protected:
  ~Volumes() = default;
};

// The name of volume `index` (1 and up) of the archive whose first volume is
// `first`: the extension's letters become c00, c01 … c99, d00 … so
// "game.ace" gives "game.c00". Returns false when `out` is too small.
bool volume_name(const char* first, unsigned index, char* out, size_t out_size);

class ArchiveReader final : public Input {
 public:
  explicit ArchiveReader(Volumes& volumes) : volumes_(volumes) {}
  ~ArchiveReader();
  ArchiveReader(const ArchiveReader&) = delete;
  ArchiveReader& operator=(const ArchiveReader&) = delete;

  // Opens volume 0 and finds the first main header that starts within the
  // first `max_scan` bytes (0: only at the very start) and checks out.
  Status open(uint64_t max_scan);
  const MainHeader& main() const { return main_; }

  // Moves to the next file entry, skipping what is left of the current one.
  // kEnd when there are no more entries. The entry's name stays valid, and is
  // zero-terminated, until the next call.
  //
  // A header that does not check out is kCorrupt with cause kDamagedHeader:
  // entry_name() then holds the name its bytes give ("" when they give
  // none), and the next call goes on at the next
  // file header that checks out in the volume, or at the volume's end. Bytes
  // at the end of a volume that hold no header at all (fewer than a header's
  // type, or not a header's type) are not damage but bytes after the
  // archive: they are counted in trailing_bytes() and the archive ends (or
  // goes on in the next volume) before them. A header whose type and size
  // look right but that runs past the end is a cut archive, as before.
  Status next();
  const FileHeader& entry() const { return entry_; }
  const char* entry_name() const { return name_; }

  // Reads up to `size` bytes of the current entry's packed data, crossing into
  // the next volume where the entry continues. `got` is 0 once all is read.
  Status read_packed(uint8_t* buffer, size_t size, size_t& got);
  Status read(uint8_t* buffer, size_t size, size_t& got) override { return read_packed(buffer, size, got); }

  // Why the latest kReadFailed came: kCut when a volume ended inside a header
  // or an entry's data, kMissingVolume when the volume an entry goes on in
  // (`missing_volume`) could not be opened, kNone for a failing read.
  Cause cause() const { return cause_; }
  // The cause behind a failure of next() or read_packed(): cause() for
  // kReadFailed, kDamaged for kCorrupt.
  Cause cause_of(Status status) const {
    if (status == kCorrupt) return cause_ == Cause::kDamagedHeader ? cause_ : Cause::kDamaged;
    return status == kReadFailed ? cause_ : Cause::kNone;
  }
  unsigned missing_volume() const { return volume_index_ + 1; }
  // After kDamagedHeader: where the header starts in its volume.
  uint64_t damage_at() const { return damage_at_; }
  uint64_t trailing_bytes() const { return trailing_; }

 private:
  Status read_header(bool& at_end);
  Status find_main_header(uint64_t max_scan);
  Status open_next_volume();
  Status skip_rest();
  Status pass_over(uint64_t size);
  Status read_exact(void* buffer, size_t size, size_t& got);
  Status read_failed(long result);
  Status recover(uint64_t from, bool complete, bool& at_end);
  Status find_header(uint64_t from, uint64_t limit, bool main, uint64_t& at, bool& found);

  Volumes& volumes_;
  Source* source_ = nullptr;
  unsigned volume_index_ = 0;
  uint64_t position_ = 0;   // in the current volume
  uint8_t* header_ = nullptr;  // the current header's HEAD_SIZE bytes
  size_t header_size_ = 0;
  char* name_ = nullptr;
  MainHeader main_{};
  FileHeader entry_{};
  bool have_entry_ = false;
  uint64_t remaining_ = 0;  // packed bytes of the current entry left in this volume
  Cause cause_ = Cause::kNone;
  uint64_t trailing_;  // set by open()
  uint64_t damage_at_;  // set with kDamagedHeader
};

}  // namespace ace
