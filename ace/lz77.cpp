/*
 * Turns one ACE entry's compressed bits into its plain bytes. decode() writes literals and matches
 * into a circular window, and flush() hands the pending part to emit(), which undoes a DELTA or
 * EXE filter and writes to the output. position_ and flushed_ are running totals, masked when they
 * index the window; the bytes between them are still to be written. start() has to come before
 * decode(), as it allocates the buffers and sets the mask.
 */
#include "ace/lz77.h"

#include <cstdlib>
#include <cstring>

#include "ace/filters.h"

namespace ace {
namespace {

// The window is at least this large whatever the dictionary, so a DELTA block
// (up to 2^17 - 1 bytes) and a pending flush fit in it together.
constexpr uint32_t kMinWindow = 1u << 18;
constexpr uint32_t kFlushSize = 1u << 16;
constexpr size_t kOutSize = 1u << 17;
constexpr size_t kPackedSize = 1u << 15;

}  // namespace

Lz77Decoder::~Lz77Decoder() {
  std::free(window_);
  std::free(out_);
  std::free(packed_);
}

Status Lz77Decoder::start(unsigned dictionary_bits, bool blocked, bool solid) {
  if (!out_) out_ = static_cast<uint8_t*>(std::malloc(kOutSize));
  if (!packed_) packed_ = static_cast<uint8_t*>(std::malloc(kPackedSize));
  if (!out_ || !packed_) return kNoMemory;
  // A power of two, which the masking relies on; 15 bits would give 32768 and be raised to 262144.
  // The window only grows, so a later, smaller dictionary keeps the larger one.
  uint32_t size = 1u << dictionary_bits;
  if (size < kMinWindow) size = kMinWindow;
  if (size > window_size_) {
    uint8_t* window = static_cast<uint8_t*>(std::calloc(size, 1));
    if (!window) return kNoMemory;
    if (window_ && solid) {
      // Keep what the dictionary holds, at its place in the larger window.
      for (uint64_t i = position_ > window_size_ ? position_ - window_size_ : 0; i < position_; ++i)
        window[i & (size - 1)] = window_[i & mask_];
    }
    std::free(window_);
    window_ = window;
    window_size_ = size;
    mask_ = size - 1;
  }
  if (!solid) {
    std::memset(window_, 0, window_size_);
    position_ = flushed_ = 0;
    std::memset(history_, 0, sizeof history_);
  }
  blocked_ = blocked;
  mode_ = kModeLz77;
  return kOk;
}

Status Lz77Decoder::read_tables() {
  Status status = main_.read(bits_, blocked_ ? kMainSymbolsV2 : kMainSymbolsV1, kMaxCodeWidth);
  if (status == kOk) status = lengths_.read(bits_, kLengthSymbols, kMaxCodeWidth);
  if (status != kOk) return status;
  symbols_left_ = bits_.read(kSymbolCountBits);
  return bits_.status();
}

Status Lz77Decoder::switch_mode() {
  const unsigned mode = bits_.read(8);
  switch (mode) {
    case kModeLz77:
      break;
    case kModeDelta:
      delta_distance_ = bits_.read(8);
      mode_end_ = position_ + bits_.read(17);
      if (delta_distance_ == 0) return kCorrupt;
      break;
    case kModeExe:
      exe_mode_ = bits_.read(8);
      break;
    default:
      return kRefused;
  }
  mode_ = Mode(mode);
  return bits_.status();
}

// Hands [flushed_, end) of the window on through the filter of `mode`. Unless
// `final`, an EXE opcode near the end waits for the bytes after it.
Status Lz77Decoder::emit(Output& out, uint64_t end, Mode mode, bool final) {
  while (flushed_ < end) {
    const size_t chunk = end - flushed_ < kOutSize ? size_t(end - flushed_) : kOutSize;
    size_t done = chunk;
    if (mode == kModeDelta) {
      undo_delta(window_, mask_, flushed_, out_, chunk, delta_distance_);
    } else {
      const uint32_t from = uint32_t(flushed_ & mask_);
      // The range may run over the window's end: with 262144 bytes, from = 262100 and chunk = 100,
      // the first copy takes 44 bytes and the second the other 56.
      const size_t first = chunk < window_size_ - from ? chunk : window_size_ - from;
      std::memcpy(out_, window_ + from, first);
      std::memcpy(out_ + first, window_, chunk - first);
    }
    if (mode == kModeExe) {
      const bool last = final && flushed_ + chunk == end;
      done = undo_exe(out_, chunk, flushed_ - entry_start_, exe_mode_ != 0, last);
      // The filter may stop short of the chunk. What it leaves stays pending, since flushed_
      // advances by done alone; with nothing done, looping again would never end.
      if (done == 0) return kOk;
    }
    flushed_ += done;
    Status status = out.write(out_, done);
    if (status != kOk) return status;
  }
  return kOk;
}

Status Lz77Decoder::flush(Output& out, bool final) {
  if (mode_ == kModeDelta) {
    // A DELTA block leaves only whole, and then the plain bytes after it.
    if (position_ < mode_end_ && !final) return kOk;
    const uint64_t block_end = mode_end_ < position_ ? mode_end_ : position_;
    if (Status status = emit(out, block_end, kModeDelta, true); status != kOk) return status;
    mode_ = kModeLz77;
  }
  return emit(out, position_, mode_, final);
}

Status Lz77Decoder::decode(Input& in, uint64_t size, Output& out) {
  bits_.start(in, packed_, kPackedSize);
  // Forces read_tables() before the first symbol, so an entry does not start with the tables of
  // the one before.
  symbols_left_ = 0;
  entry_start_ = position_;
  const uint64_t end = position_ + size;
  while (position_ < end) {
    if (symbols_left_ == 0) {
      Status status = read_tables();
      if (status != kOk) return status;
    }
    --symbols_left_;
    const unsigned symbol = main_.decode(bits_);
    if (symbol < kLiteralSymbols) {
      window_[position_++ & mask_] = uint8_t(symbol);
    } else if (symbol < kModeSymbol) {
      uint32_t distance;
      unsigned extra;
      if (symbol < kLiteralSymbols + kHistorySymbols) {
        const unsigned k = symbol - kLiteralSymbols;
        distance = history_[k];
        // Moves entry k to the front: for k = 2, entries 0 and 1 shift to 1 and 2, and those above
        // 2 stay.
        for (unsigned i = k; i > 0; --i) history_[i] = history_[i - 1];
        extra = k > 1 ? 3 : 2;
      } else {
        const unsigned b = symbol - kLiteralSymbols - kHistorySymbols;
        // One less than the real distance, so 0 means the previous byte. b = 5 gives 16 plus 4
        // bits, that is 16 to 31.
        distance = b < 2 ? b : (1u << (b - 1)) + bits_.read(b - 1);
        for (unsigned i = kHistorySymbols - 1; i > 0; --i) history_[i] = history_[i - 1];
        extra = 2 + (distance > 255) + (distance > 8191);
      }
      history_[0] = distance;
      const unsigned length_symbol = lengths_.decode(bits_);
      if (HuffmanTable::is_hole(length_symbol)) return kCorrupt;
      uint64_t length = length_symbol + extra;
      // A match is cut at the entry's end, so position_ never passes it and a solid successor
      // starts at the right place.
      if (length > end - position_) length = end - position_;
      uint64_t from = position_ - distance - 1;
      // Copied byte by byte because source and target may overlap: distance 0 with length 5
      // repeats the last byte five times.
      for (uint64_t stop = position_ + length; position_ < stop;) window_[position_++ & mask_] = window_[from++ & mask_];
    } else if (symbol == kModeSymbol && blocked_) {
      // Pending bytes belong to the old mode and have to leave before switch_mode() replaces its
      // parameters.
      if (Status status = flush(out, true); status != kOk) return status;
      if (Status status = switch_mode(); status != kOk) return status;
    } else {
      return kCorrupt;
    }
    if (bits_.failed()) return bits_.status();
    if (position_ - flushed_ >= kFlushSize) {
      if (Status status = flush(out, false); status != kOk) return status;
    }
  }
  return flush(out, true);
}

}  // namespace ace
