#include "ace/decode/lz77.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "ace/decode/filters.h"
#include "ace/decode/media.h"

namespace ace {
namespace {

static_assert(kSymbolCountBits <= kReadyBits && kDeltaLengthBits <= kReadyBits, "each field is read in one piece");

// Main codes that one refill of the bit reader holds.
constexpr unsigned kCodesPerRefill = kReadyBits / kMaxCodeWidth;
// A 32-bit buffer holds two codes per refill, too few for bursts to pay;
// its literals are decoded one at a time.
constexpr bool kLiteralsOneByOne = kCodesPerRefill < 3;
// Output is handed on once this much is pending.
constexpr uint32_t kFlushSize = 1u << 15;
// The window starts small and doubles, as output grows, up to twice the
// dictionary size: a small entry costs little. Until it reaches that size it
// holds everything produced, and nothing has wrapped; after, the slots ahead
// of the output hold bytes more than a dictionary back. Either way no match
// reaches the bytes just past its end, so a copy may write beyond it (a
// window of the dictionary's size would hold the oldest bytes a match may
// still reach there).
constexpr uint32_t kFirstWindow = 2 * kFlushSize;
// A DELTA, SOUND or PIC block (up to 2^17 - 1 bytes) must fit beside
// pending output, whatever the dictionary.
constexpr uint32_t kDeltaWindow = 1u << 18;
// Filtered output: a whole DELTA block is undone in one piece.
constexpr size_t kOutSize = 1u << 17;
constexpr size_t kPackedSize = 1u << 15;

}  // namespace

Lz77Decoder::~Lz77Decoder() {
  std::free(window_);
  std::free(out_);
  std::free(packed_);
}

// Makes the window at least `want` bytes (a power of two), keeping its
// contents at their positions.
Status Lz77Decoder::grow(uint32_t want) {
  if (want <= window_size_) return kOk;
  uint8_t* window = static_cast<uint8_t*>(std::calloc(want, 1));
  if (!window) return kNoMemory;
  const uint32_t mask = want - 1;
  if (!window_) {
    // The first window: nothing to keep.
  } else if (position_ <= window_size_) {
    std::memcpy(window, window_, size_t(position_));  // nothing wrapped yet
  } else {
    for (uint64_t i = position_ - window_size_; i < position_; ++i) window[i & mask] = window_[i & mask_];
  }
  std::free(window_);
  window_ = window;
  window_size_ = want;
  mask_ = mask;
  return kOk;
}

// Grows the window to hold everything up to `end`, as far as twice the
// dictionary goes.
Status Lz77Decoder::fit(uint64_t end) {
  uint32_t size = window_size_ ? window_size_ : kFirstWindow;
  while (size < end && size < 2 * dictionary_size_) size *= 2;
  return grow(size);
}

Status Lz77Decoder::start(unsigned dictionary_bits, bool blocked, bool solid) {
  if (!packed_) packed_ = static_cast<uint8_t*>(std::malloc(kPackedSize));
  if (!packed_) return kNoMemory;
  if (!solid || fresh_) {
    // The archiver's dictionary starts as zeros, and its matches may reach
    // back into them: copy_match supplies those.
    position_ = flushed_ = 0;
  }
  // The distance history starts afresh with every entry, solid or not: only
  // the dictionary carries over.
  std::memset(history_, 0, sizeof history_);
  const uint32_t dictionary = 1u << dictionary_bits;
  if (!solid || fresh_ || dictionary > dictionary_size_) dictionary_size_ = dictionary;
  fresh_ = false;
  blocked_ = blocked;
  mode_ = kModeLz77;
  cause_ = Cause::kNone;
  modes_ = 0;
  return fit(position_);
}

Status Lz77Decoder::read_tables() {
  Status status = main_.read(bits_, blocked_ ? kMainSymbolsV2 : kMainSymbolsV1, kMaxCodeWidth, main_codes_);
  if (status == kOk) status = lengths_.read(bits_, kLengthSymbols, kMaxCodeWidth, length_codes_);
  if (status != kOk) return status;
  symbols_left_ = bits_.read(kSymbolCountBits);
  return bits_.status();
}

Status Lz77Decoder::switch_mode() {
  const unsigned mode = bits_.read(kModeBits);
  modes_ |= 1u << (mode & 31);
  switch (mode) {
    case kModeLz77:
      break;
    case kModeDelta:
      delta_distance_ = bits_.read(kDeltaDistanceBits);
      mode_end_ = position_ + bits_.read(kDeltaLengthBits);
      if (delta_distance_ == 0) return kCorrupt;
      // The block is decoded in one run, without the window growing on the
      // way: below the dictionary size the window must already hold its end,
      // or the block would overwrite what later matches still reach.
      if (Status status = fit(mode_end_); status != kOk) return status;
      if (Status status = grow(kDeltaWindow); status != kOk) return status;
      break;
    case kModeExe:
      exe_mode_ = bits_.read(kExeModeBits);
      if (exe_mode_ != kExe16Bit && exe_mode_ != kExeWithE9) {
        cause_ = Cause::kUnknownMethod;
        return kCorrupt;
      }
      break;
    case kModePic: {
      // A block of its own coder: straight into the window, plain output. The
      // window must take the whole block without losing dictionary data.
      cause_ = Cause::kUnreadCoder;
      if (Status status = fit(position_ + kDeltaWindow); status != kOk) return status;
      if (Status status = grow(kDeltaWindow); status != kOk) return status;
      uint32_t produced = 0;
      const Status status = decode_pic(bits_, window_, mask_, position_, limit_end_ - position_, produced);
      position_ += produced;
      mode_ = kModeLz77;
      return status;
    }
    default:
      // Includes the sound coder, whose layout is not known: its entries
      // cannot be decoded, and in an archive of ours (which never holds one)
      // such a mode can only be damage.
      if (mode >= kModeSoundFirst && mode <= kModeSoundLast) cause_ = Cause::kUnreadCoder;
      return kCorrupt;
  }
  mode_ = Mode(mode);
  return bits_.status();
}

// Hands [flushed_, end) of the window on through the filter of `mode`. Unless
// `final`, an EXE opcode near the end waits for the bytes after it.
Status Lz77Decoder::emit(Output& out, uint64_t end, Mode mode, bool final) {
  if (mode != kModeDelta && mode != kModeExe) {
    // Plain output leaves straight from the window, in at most two pieces.
    while (flushed_ < end) {
      const uint32_t from = uint32_t(flushed_ & mask_);
      const size_t piece = end - flushed_ < window_size_ - from ? size_t(end - flushed_) : window_size_ - from;
      if (Status status = out.write(window_ + from, piece); status != kOk) return status;
      flushed_ += piece;
    }
    return kOk;
  }
  // Filtered output goes through a buffer of its own, taken when first needed.
  if (!out_ && !(out_ = static_cast<uint8_t*>(std::malloc(kOutSize)))) return kNoMemory;
  while (flushed_ < end) {
    const size_t chunk = end - flushed_ < kOutSize ? size_t(end - flushed_) : kOutSize;
    size_t done = chunk;
    if (mode == kModeDelta) {
      undo_delta(window_, mask_, flushed_, out_, chunk, delta_distance_);
    } else {
      const uint32_t from = uint32_t(flushed_ & mask_);
      const size_t first = chunk < window_size_ - from ? chunk : window_size_ - from;
      std::memcpy(out_, window_ + from, first);
      std::memcpy(out_ + first, window_, chunk - first);
    }
    if (mode == kModeExe) {
      const bool last = final && flushed_ + chunk == end;
      done = undo_exe(out_, chunk, flushed_ - entry_start_, exe_mode_ == kExeWithE9, last);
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

// A Windows build links the decoding loop first in its code, at the start of
// a page. By default its function sections are ordered by name, which put the
// loop wherever the names before it ended, often across a page boundary; an
// emulator that chains translated code only within a page (qemu) then paid
// for that boundary at every symbol, and the speed of a build moved with code
// that has nothing to do with it. The section linked first is .init, unused
// by Windows programs (on ELF it is the start-up code's, so this is PE only).
#if defined(_WIN32)
#define ACE_FIRST_IN_CODE [[gnu::section(".init")]]
#else
#define ACE_FIRST_IN_CODE
#endif

inline void copy8(uint8_t* to, const uint8_t* from) {
  uint64_t piece;
  std::memcpy(&piece, from, sizeof piece);
  std::memcpy(to, &piece, sizeof piece);
}

inline void copy16(uint8_t* to, const uint8_t* from) {
  uint8_t piece[16];
  std::memcpy(piece, from, sizeof piece);
  std::memcpy(to, piece, sizeof piece);
}

// Copies `length` bytes (at least one) from `from` to `to`, kPiece at a time:
// `from` is at least that far back, so each piece reads only bytes already in
// place. Up to kPiece - 1 bytes past the end are overwritten.
template <unsigned kPiece>
inline void copy_by(uint8_t* to, const uint8_t* from, uint32_t length) {
  static_assert(kPiece == 8 || kPiece == 16);
  uint8_t* const end = to + length;
  do {
    if constexpr (kPiece == 16) copy16(to, from);
    else copy8(to, from);
    to += kPiece;
    from += kPiece;
  } while (to < end);
}
// Copies a match whose source is `period` (1 to 7) bytes back, closer than
// a piece, in 8-byte pieces: each piece reads `period` bytes already in
// place and the rest of what it writes is written again by the next, which
// starts `period` bytes on (a period of 1, a run of one byte, is one piece
// repeated). Up to 7 bytes past the end are overwritten.
inline void copy_short_period(uint8_t* to, uint32_t period, uint32_t length) {
  uint8_t* const end = to + length;
  if (period == 1) {
    const uint64_t run = to[-1] * 0x0101010101010101u;
    do {
      std::memcpy(to, &run, sizeof run);
      to += sizeof run;
    } while (to < end);
    return;
  }
  do {
    copy8(to, to - period);
    to += period;
  } while (to < end);
}

// The pieces of a match far from every limit: 16 bytes with 64-bit
// registers; a 32-bit build (its bit buffer tells) moves one in four words,
// and its matches, mostly shorter than 8 bytes, then cost twice the moves
// they would in 8-byte ones.
constexpr unsigned kFastPiece = kBufferBits == 64 ? 16 : 8;

// Where a decoding run stands, in 32-bit counters: a run covers less than
// 2^18 bytes (at most a DELTA block or a flush's worth, and one match past
// that), so a 32-bit build keeps them in registers where 64-bit positions
// would spill.
struct RunPosition {
  uint32_t at;          // the position's low 32 bits: its place in the window, masked
  uint32_t start;       // `at` where the run started
  uint32_t from_zero;   // the position at the run's start, capped at kFar
  static constexpr uint32_t kFar = 1u << 30;  // beyond any distance
  uint32_t done() const { return at - start; }  // bytes produced in this run
};

// Copies a match of `length` bytes from `distance` + 1 back, as LZ77 defines
// it: byte by byte, so a source overlapping the destination repeats itself.
// Up to fifteen bytes past the match may be overwritten (the window's
// layout leaves nothing a match can reach there), but not past the window's end.
// Inlined even where the compiler would call it: a 32-bit build's call
// passes every argument through memory.
[[gnu::always_inline]] inline void copy_match(uint8_t* __restrict window, uint32_t mask, const RunPosition& p,
                                              uint32_t distance, uint32_t length) {
  if (distance >= p.from_zero + p.done()) {
    // Reaches back before the dictionary's start, which holds zeros (the
    // window there may still hold what an earlier entry left). The position
    // is below kFar here.
    const uint32_t position = p.from_zero + p.done();
    for (uint32_t at = position; at < position + length; ++at)
      window[at & mask] = at > distance ? window[(at - distance - 1) & mask] : 0;
    return;
  }
  const uint32_t size = mask + 1;
  const uint32_t to = p.at & mask;
  const uint32_t from = (p.at - distance - 1) & mask;
  // Sixteen or eight bytes at a time: the source is at least that far back
  // in the window itself, so each piece reads only bytes already in place.
  if (distance >= 7 && from < to && to + length + 16 <= size) {
    if (distance >= 15) copy_by<16>(window + to, window + from, length);
    else copy_by<8>(window + to, window + from, length);
    return;
  }
  if (distance == 0 && to + length <= size) {
    std::memset(window + to, window[from], length);
    return;
  }
  for (uint32_t i = 0; i < length; ++i) window[(to + i) & mask] = window[(from + i) & mask];
}

// Decodes symbols of the current block until `limit` is reached or the block
// ends; stops after a mode switch symbol. The hot loop: the window is only
// reached through `window`, so its stores cannot disturb the bit reader's
// state or the distance history.
ACE_FIRST_IN_CODE Lz77Decoder::Stop Lz77Decoder::run(uint8_t* __restrict window, uint64_t limit) {
  const uint32_t mask = mask_;
  const uint64_t start = position_;
  RunPosition p{uint32_t(start), uint32_t(start), uint32_t(std::min<uint64_t>(start, RunPosition::kFar))};
  const uint32_t run_length = uint32_t(limit - start);  // limit is within 2^18 of the start
  // A match may not run past the entry's end.
  const uint32_t entry_left = uint32_t(std::min<uint64_t>(limit_end_ - start, RunPosition::kFar));
  unsigned left = symbols_left_;
  // Limits that are far need no checks: below burst_done a whole burst of
  // literals stays within the run; a match that starts below fast_done, the
  // longest one with what its copy may write past it, within the entry, the
  // window's end.
  const auto less = [](uint32_t a, uint32_t b) { return a > b ? a - b : 0; };
  const uint32_t burst_done = less(run_length, kCodesPerRefill);
  const uint32_t window_end_done = mask + 1 - (p.at & mask);  // where the window wraps
  // Literals one by one stop at the run's limit and where the window wraps:
  // before the latter, both are one limit.
  const uint32_t literal_limit = std::min(run_length, window_end_done);
  constexpr uint32_t kFastMargin = kMaxMatchLength + 16;
  const uint32_t fast_done = std::min(less(entry_left, kMaxMatchLength), less(window_end_done, kFastMargin));
  // The history as a ring: the most recent distance at `front`. A new one
  // (the usual case) then takes the oldest one's place and becomes the front,
  // and the oldest one's use only moves the front, where four locals would
  // all move each time (and be spilt to memory and back, by a compiler short
  // of registers).
  uint32_t ring[kHistorySymbols];
  std::copy(history_, history_ + kHistorySymbols, ring);
  unsigned front = 0;
  const auto at_front = [&](unsigned k) -> uint32_t& { return ring[(front + k) % kHistorySymbols]; };
  Stop stop = Stop::kLimit;
  LocalBits bits(bits_);
  const HuffmanTable::Lookup main = main_.lookup(), lengths = lengths_.lookup();
  for (;;) {
    // Literals may go up to the limit (a match may run past it) and the
    // block's end.
    uint32_t room = kCodesPerRefill;
    if (kLiteralsOneByOne && p.done() < literal_limit) {
      room = std::min(literal_limit - p.done(), left);
      if (room == 0) {
        stop = Stop::kBlockEnd;
        break;
      }
    } else if (kLiteralsOneByOne || p.done() >= burst_done || left <= kCodesPerRefill) {
      room = std::min(less(run_length, p.done()), left);
      if (room == 0) {
        if (p.done() < run_length) stop = Stop::kBlockEnd;
        break;
      }
      // Literals one by one go into a stretch of the window that does not
      // wrap. After the window's end only a run longer than the window could
      // meet it again, which decode() never starts: a guard.
      if constexpr (kLiteralsOneByOne) room = std::min(room, mask + 1 - (p.at & mask));
    }
    unsigned symbol;
    if constexpr (kLiteralsOneByOne) {
      // The first symbol tells whether literals follow at all: after a match
      // another one is about as likely, and then nothing is set up for them.
      bits.ensure(kMaxCodeWidth);
      unsigned entry = main.decode_entry(bits);
      if (entry < HuffmanTable::first_entry_of(kLiteralSymbols)) {
        // Into a stretch of the window that does not wrap: the loop's state
        // is then a pointer and its end, which fit the registers of a 32-bit
        // build beside the bit reader's.
        uint8_t* const first = window + (p.at & mask);
        uint8_t* const end = first + room;
        uint8_t* out = first;
        *out++ = uint8_t(HuffmanTable::symbol_of_entry(entry));
        while (out != end) {
          bits.ensure(kMaxCodeWidth);
          entry = main.decode_entry(bits);
          if (entry >= HuffmanTable::first_entry_of(kLiteralSymbols)) break;
          *out++ = uint8_t(HuffmanTable::symbol_of_entry(entry));
        }
        const uint32_t literals = uint32_t(out - first);
        p.at += literals;
        left -= literals;
        if (entry < HuffmanTable::first_entry_of(kLiteralSymbols)) continue;
      }
      symbol = HuffmanTable::symbol_of_entry(entry);
    } else {
      // As many literals as one refill's bits hold codes for.
      const uint32_t burst = std::min(room, kCodesPerRefill);
      bits.ensure();
      // Only the position moves in the loop; the symbols left are counted after.
      const uint32_t burst_start = p.at, burst_end = p.at + burst;
      do {
        symbol = main.decode_ready(bits);
        if (symbol >= kLiteralSymbols) break;
        window[p.at++ & mask] = uint8_t(symbol);
      } while (p.at != burst_end);
      left -= p.at - burst_start;
      if (symbol < kLiteralSymbols) continue;
    }
    --left;
    // A match: its distance bits and length code after a refill (one by
    // one, where literals are: only when too few bits are left for them).
    if constexpr (!kLiteralsOneByOne) bits.ensure();
    // With bursts, at least kMaxDistanceBits are ready now: enough for any
    // distance's bits.
    uint32_t distance;
    unsigned extra;
    switch (symbol) {
      case kFirstHistorySymbol + 0:
        distance = at_front(0);
        extra = history_bonus(0);
        break;
      case kFirstHistorySymbol + 1:
        distance = at_front(1);
        at_front(1) = at_front(0);
        at_front(0) = distance;
        extra = history_bonus(1);
        break;
      case kFirstHistorySymbol + 2:
        distance = at_front(2);
        at_front(2) = at_front(1);
        at_front(1) = at_front(0);
        at_front(0) = distance;
        extra = history_bonus(2);
        break;
      case kFirstHistorySymbol + 3:
        // The oldest moves to the front: the others follow it in their order.
        front = (front + kHistorySymbols - 1) % kHistorySymbols;
        distance = at_front(0);
        extra = history_bonus(3);
        break;
      default: {
        if (symbol >= kModeSymbol) {
          stop = symbol == kModeSymbol && blocked_ ? Stop::kModeSwitch : Stop::kDamaged;
          goto done;
        }
        const unsigned b = symbol - kFirstDistanceSymbol;
        if (b < 2) {
          distance = b;
        } else {
          if constexpr (kLiteralsOneByOne) bits.ensure(distance_extra_bits(b));
          distance = (1u << (b - 1)) + bits.peek_ready(distance_extra_bits(b));
          bits.skip(distance_extra_bits(b));
        }
        front = (front + kHistorySymbols - 1) % kHistorySymbols;
        at_front(0) = distance;
        extra = new_distance_bonus(distance);
      }
    }
    if constexpr (kLiteralsOneByOne) bits.ensure(kMaxCodeWidth);
    else if (kReadyBits < kMaxDistanceBits + kMaxCodeWidth) bits.ensure();
    const unsigned length_symbol = lengths.decode_ready(bits);
    if (HuffmanTable::is_hole(length_symbol)) {
      stop = Stop::kDamaged;
      break;
    }
    uint32_t length = length_symbol + extra;
    if (p.done() < fast_done) {
      // Nothing to clamp, nothing to wrap at the destination: only the
      // source is checked, after the window's start (so neither wrapping
      // nor before the first byte).
      const uint32_t to = p.at & mask;
      if (distance < to) {
        uint8_t* const d = window + to;
        if (distance >= kFastPiece - 1) copy_by<kFastPiece>(d, d - distance - 1, length);
        else if (distance >= 7) copy_by<8>(d, d - distance - 1, length);
        else copy_short_period(d, distance + 1, length);
        p.at += length;
        continue;
      }
    } else if (length > entry_left - p.done()) {
      length = entry_left - p.done();
    }
    copy_match(window, mask, p, distance, length);
    p.at += length;
  }
done:
  bits.sync();
  position_ = start + p.done();
  symbols_left_ = left;
  for (unsigned k = 0; k < kHistorySymbols; ++k) history_[k] = at_front(k);
  return bits_.failed() ? Stop::kDamaged : stop;
}

Status Lz77Decoder::decode(Input& in, uint64_t size, Output& out) {
  bits_.start(in, packed_, kPackedSize);
  symbols_left_ = 0;
  entry_start_ = position_;
  limit_end_ = position_ + size;
  // Whatever an entry that failed left unwritten is not this entry's.
  flushed_ = position_;
  while (position_ < limit_end_) {
    if (symbols_left_ == 0) {
      Status status = read_tables();
      if (status != kOk) return status;
    }
    if (Status status = fit(position_ + 2 * kFlushSize); status != kOk) return status;
    // Flushing waits until a good part of the window is pending, or a DELTA
    // block is complete.
    uint64_t limit = flushed_ + kFlushSize;
    if (mode_ == kModeDelta && mode_end_ > limit) limit = mode_end_;
    if (limit > limit_end_) limit = limit_end_;
    if (limit <= position_) limit = position_ + 1;
    switch (run(window_, limit)) {
      case Stop::kLimit:
      case Stop::kBlockEnd:
        break;
      case Stop::kModeSwitch:
        if (Status status = flush(out, true); status != kOk) return status;
        if (Status status = switch_mode(); status != kOk) return status;
        break;
      case Stop::kDamaged:
        return bits_.failed() ? bits_.status() : kCorrupt;
    }
    if (position_ - flushed_ >= kFlushSize) {
      if (Status status = flush(out, false); status != kOk) return status;
    }
  }
  return flush(out, true);
}

// A stored entry's bytes take their place in the dictionary like decoded
// output, so the solid entries after it may reach into them.
Status Lz77Decoder::store(Input& in, uint64_t size, Output& out) {
  flushed_ = position_;
  const uint64_t end = limit_end_ = position_ + size;
  while (position_ < end) {
    if (Status status = fit(position_ + kFlushSize); status != kOk) return status;
    const uint32_t at = uint32_t(position_ & mask_);
    uint64_t piece = end - position_;
    if (piece > kFlushSize) piece = kFlushSize;
    if (piece > window_size_ - at) piece = window_size_ - at;
    size_t got;
    if (Status status = in.read(window_ + at, size_t(piece), got); status != kOk) return status;
    if (got == 0) return kReadFailed;
    position_ += got;
    if (Status status = out.write(window_ + at, got); status != kOk) return status;
    flushed_ = position_;
  }
  return kOk;
}

}  // namespace ace
