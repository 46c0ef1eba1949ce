// The LZ77 coder of ACE 1.0 (compression type 1) and the blocked coder of
// ACE 2.0 (type 2), which is the same LZ77 with one more main symbol that
// switches between modes whose output is filtered before it leaves.
#pragma once

#include <cstddef>
#include <cstdint>

#include "ace/decode/bitreader.h"
#include "ace/decode/huffman.h"
#include "ace/format/lz_format.h"
#include "ace/format/status.h"
#include "ace/format/stream.h"

namespace ace {

// Stream layout (the symbols and modes are in lz_format.h). Each entry's
// packed data is a bit stream of its own (see bitreader.h). It is a sequence
// of blocks: the main code's widths, the length code's widths (huffman.h),
// then COUNT(15), the number of main symbols until the next block. A solid
// entry keeps the dictionary of the one before (its distance history starts
// afresh); its stream starts with a block. Each entry starts in mode 0. A
// stored entry of a solid archive enters the dictionary like decoded output:
// the entries after it reach into it.

class Lz77Decoder {
 public:
  Lz77Decoder() = default;
  ~Lz77Decoder();
  Lz77Decoder(const Lz77Decoder&) = delete;
  Lz77Decoder& operator=(const Lz77Decoder&) = delete;

  // Prepares for an entry. `solid` keeps the dictionary of the entries
  // before; otherwise it starts afresh. The distance history always does.
  Status start(unsigned dictionary_bits, bool blocked, bool solid);

  Status decode(Input& in, uint64_t size, Output& out);

  // A stored entry: its `size` bytes are copied through the dictionary.
  Status store(Input& in, uint64_t size, Output& out);

  // kUnreadCoder once the entry reached the sound coder or the picture coder,
  // kUnknownMethod once it switched to an EXE_MODE not known; else kNone.
  Cause cause() const { return cause_; }
  // The modes the entry switched to so far, bit 1 << mode each.
  unsigned modes() const { return modes_; }

  // A new archive: its first entry starts afresh even when marked solid.
  void reset() { fresh_ = true; }
  // After an entry that failed part way: the solid entries after it still
  // find the bytes before it where the archiver had them (what the failed
  // one left undecoded holds whatever the window held).
  void abandon() {
    if (position_ < limit_end_) position_ = limit_end_;
  }

 private:
  enum class Stop { kLimit, kBlockEnd, kModeSwitch, kDamaged };
  Stop run(uint8_t* __restrict window, uint64_t limit);
  Status read_tables();
  Status grow(uint32_t want);
  Status fit(uint64_t end);
  Status switch_mode();
  Status flush(Output& out, bool final);
  Status emit(Output& out, uint64_t end, Mode mode, bool final);

  uint8_t* window_ = nullptr;
  uint32_t window_size_ = 0;
  uint32_t mask_ = 0;
  uint32_t dictionary_size_ = 0;
  uint64_t position_ = 0;  // bytes produced since the dictionary started
  uint64_t flushed_ = 0;   // bytes handed on
  uint64_t entry_start_ = 0;  // position_ where the current entry began
  uint64_t limit_end_ = 0;    // position_ where it ends
  uint32_t history_[kHistorySymbols] = {};
  bool blocked_ = false;
  bool fresh_ = true;

  Mode mode_ = kModeLz77;
  uint64_t mode_end_ = 0;  // DELTA: where its block ends
  unsigned delta_distance_ = 0;
  unsigned exe_mode_ = 0;
  Cause cause_ = Cause::kNone;
  unsigned modes_ = 0;

  uint8_t* out_ = nullptr;     // filtered bytes on their way out
  uint8_t* packed_ = nullptr;  // the bit reader's buffer
  BitReader bits_;
  HuffmanTable main_;
  HuffmanTable lengths_;
  HuffmanTable::WidthCodes main_codes_, length_codes_;
  unsigned symbols_left_ = 0;
};

}  // namespace ace
