// The ACE 2.0 filters on the writing side: each turns an entry's bytes into a
// form LZ77 packs better and names the mode switches that make the reader
// undo it. Only the modes and parameters seen in the original archiver's
// archives are written: DELTA blocks, each followed by a switch back to LZ77,
// and EXE with E8 and E9. The sound and picture coders are never used.
//
// DELTA: blocks of at most kMaxDeltaBlock bytes, each split into `distance`
// channels (bytes i, i + distance, ...) stored one after the other as the
// differences between neighbours of the channel, the first against zero.
//
// EXE: the 32-bit operand after each E8 byte (x86 call) gets the byte's
// position in the entry added, so that calls to one target look alike, and
// the 16-bit operand after each E9 byte (jump) the position's low 16 bits. A
// converted operand is skipped; an opcode whose operand would run past the
// end stays as it is.
#pragma once

#include <string>
#include <vector>

#include "ace/format/lz_format.h"
#include "ace/encode/lz_encoder.h"
#include "ace/encode/bytes.h"

namespace ace {

inline constexpr size_t kMaxDeltaBlock = (1u << kDeltaLengthBits) - 1;
// A filter is chosen from at most this many bytes at an entry's start.
inline constexpr size_t kFilterSample = size_t(1) << 20;

struct FilterChoice {
  enum Kind : uint8_t { kNone, kDelta, kExe } kind = kNone;
  unsigned distance = 0;  // DELTA's
  std::string name() const;  // for reports: "", "delta/2", "exe"
};

// The switches that make the reader undo `choice` on an entry of `size`
// bytes; positions relative to the entry's start.
std::vector<ModeSwitch> filter_switches(FilterChoice choice, uint64_t size);

// Applies a filter to an entry's bytes as they come, in pieces of any size.
class FilterStream {
 public:
  FilterStream(FilterChoice choice, uint64_t size) : choice_(choice), size_(size) {}
  // Takes the next bytes of the entry; appends to `out` what is final.
  void put(const uint8_t* data, size_t size, Bytes& out);
  // After the entry's last byte: appends the rest.
  void finish(Bytes& out);

 private:
  void release(size_t count, Bytes& out);

  FilterChoice choice_;
  uint64_t size_;
  Bytes held_;              // input still waiting: an open DELTA block, an EXE operand cut off
  uint64_t position_ = 0;   // the entry position of held_[0]
  size_t scanned_ = 0;      // EXE: bytes of held_ already converted or passed
};

struct Filtered {
  Bytes data;                        // what LZ77 sees
  std::vector<ModeSwitch> switches;  // positions relative to the entry's start
};

// A whole entry through a filter.
Filtered apply_filter(FilterChoice choice, const Bytes& data);

// Picks the filter that packs `sample` (an entry, or its start) smallest,
// trying each on it alone.
FilterChoice choose_filter(const Bytes& sample);

// The bytes at an entry's end that decide whether EXE may filter it: an
// opcode there has an operand (up to four bytes) that reaches the end or is
// cut off by it.
inline constexpr size_t kExeTail = 5;

// Whether EXE may filter an entry that ends with `tail` (kExeTail bytes, or
// the whole entry): not where they hold an E8 or E9. No archive of the
// original archiver shows an operand that reaches an entry's end, so what
// its reader does there (with a cut-off operand, with an opcode after one,
// with an operand that ends just at the end) is not known, and the writer
// sends none.
bool exe_may_end_with(const uint8_t* tail, size_t size);

}  // namespace ace
