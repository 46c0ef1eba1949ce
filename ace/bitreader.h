// The bit reader of ACE's packed data. The stream is a sequence of 32-bit
// little-endian words; bits are taken from the most significant end of each
// word. A stream whose length is not a multiple of four is padded with zero
// bytes, and reading a few words past the end yields zeros; reading further
// marks the stream as damaged, so a decoder fed garbage always comes to an end.
//
// The words are turned into big-endian order as they arrive, which makes the
// stream one run of bytes, most significant bit first: the buffer is then
// refilled a whole number of bytes at a time without a branch, from a load
// that may overlap bits it already holds (they are the same bits).
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "ace/status.h"
#include "ace/stream.h"

namespace ace {

// The buffer is as wide as a register: 64 bits on 64-bit builds, 32 on
// 32-bit ones, where every 64-bit shift costs several instructions.
// ACE_BIT_BUFFER_32 gives a 64-bit build the 32-bit buffer, for testing it.
#if UINTPTR_MAX > 0xFFFFFFFFu && !defined(ACE_BIT_BUFFER_32)
using BitBuffer = uint64_t;
#else
using BitBuffer = uint32_t;
#endif
inline constexpr unsigned kBufferBits = sizeof(BitBuffer) * 8;
// Bits ready after a refill: the buffer less the part of a byte it may lack.
inline constexpr unsigned kReadyBits = kBufferBits - 8;

namespace bits_detail {

inline BitBuffer load(const uint8_t* p) {
  BitBuffer value;
  std::memcpy(&value, p, sizeof value);
  if constexpr (sizeof value == 8) return __builtin_bswap64(value);
  else return __builtin_bswap32(value);
}

// The buffer topped up from `next` (its bits below `count` are zeros or
// those same bytes): at least kReadyBits ready after.
inline void refill(BitBuffer& bits, unsigned& count, const uint8_t*& next) {
  bits |= load(next) >> count;
  next += (kBufferBits - 1 - count) >> 3;
  count |= kReadyBits;
}

}  // namespace bits_detail

class BitReader {
 public:
  // `buffer` (`capacity` bytes, at least 256) holds the packed bytes read
  // from `in`; it is the caller's and must outlive the reader's use.
  void start(Input& in, uint8_t* buffer, size_t capacity) {
    in_ = &in;
    buffer_ = buffer;
    // Room for the zeros after the end, and for the last word's own padding.
    capacity_ = capacity - kPadding - 4;
    // As if a buffer of it were all read: the first refill fills.
    next_ = end_ = raw_end_ = buffer + capacity_;
    limit_ = end_ - sizeof(BitBuffer);
    bits_ = 0;
    count_ = 0;
    input_done_ = false;
    status_ = kOk;
  }

  // The next n bits (1..kReadyBits, which is at least 24) without consuming them.
  uint32_t peek(unsigned n) {
    if (count_ < n) refill();
    return uint32_t(bits_ >> (kBufferBits - n));
  }
  void skip(unsigned n) {
    bits_ <<= n;
    count_ -= n;
  }
  // The next n bits (0..24 on every build).
  uint32_t read(unsigned n) {
    if (n == 0) return 0;
    const uint32_t value = peek(n);
    skip(n);
    return value;
  }

  // The reader's hot state, for a decoding loop that keeps it in registers
  // (LocalBits); refill() then serves the slow path.
  struct State {
    BitBuffer bits;
    unsigned count;
    const uint8_t* next;
    const uint8_t* limit;  // the last place a refill may load from without the slow path
  };
  State save() const { return {bits_, count_, next_, limit_}; }
  void restore(const State& s) {
    bits_ = s.bits;
    count_ = s.count;
    next_ = s.next;
  }
  void refill() {
    if (next_ > limit_) more();
    bits_detail::refill(bits_, count_, next_);
  }

  // kOk while the stream is sound; kCorrupt once it was read well past its
  // end; the input's own error if reading failed.
  Status status() const { return status_; }
  bool failed() const { return status_ != kOk; }

 private:
  // Words that may be read past the end before the stream counts as damaged:
  // the decoder looks ahead up to 64 bits.
  static constexpr size_t kMaxPaddingWords = 4;
  // Zeros after the last word, for the loads that look ahead.
  static constexpr size_t kPadding = kMaxPaddingWords * 4 + 2 * sizeof(BitBuffer);

  // Makes at least sizeof(BitBuffer) bytes loadable at next_: more input, or
  // the zeros after the end; past those the stream is damaged, and the
  // reader goes on giving zeros.
  void more() {
    if (!input_done_) fill();
    if (next_ > limit_ && input_done_) {
      if (status_ == kOk) status_ = kCorrupt;
      next_ = limit_;
    }
  }

  void fill() {
    const size_t left = size_t(raw_end_ - next_);
    std::memmove(buffer_, next_, left);
    end_ = buffer_ + (end_ - next_);
    raw_end_ = buffer_ + left;
    next_ = buffer_;
    while (raw_end_ < buffer_ + capacity_) {
      size_t got = 0;
      Status status = in_->read(raw_end_, size_t(buffer_ + capacity_ - raw_end_), got);
      if (status != kOk) status_ = status;
      if (status != kOk || got == 0) {
        input_done_ = true;
        break;
      }
      raw_end_ += got;
    }
    end_ = swap_words(end_, size_t(raw_end_ - end_) / 4);
    if (input_done_) {
      // The last, partial word is padded with zero bytes; then come the
      // words that read as zeros.
      if (raw_end_ > end_) {
        std::memset(raw_end_, 0, size_t(end_ + 4 - raw_end_));
        end_ = swap_words(end_, 1);
      }
      std::memset(end_, 0, kPadding);
      raw_end_ = end_;
      limit_ = end_ + kMaxPaddingWords * 4 + sizeof(BitBuffer);
    } else {
      limit_ = end_ - sizeof(BitBuffer);
    }
  }

  // Turns `count` words at p big-endian; returns where they end. A loop of
  // its own: the members' stores would otherwise be reread for every word
  // (the bytes written may be any object's, as far as the compiler knows).
  static uint8_t* swap_words(uint8_t* p, size_t count) {
    for (size_t i = 0; i < count; ++i, p += 4) {
      uint32_t word;
      std::memcpy(&word, p, sizeof word);
      word = __builtin_bswap32(word);
      std::memcpy(p, &word, sizeof word);
    }
    return p;
  }

  Input* in_ = nullptr;
  uint8_t* buffer_ = nullptr;
  size_t capacity_ = 0;
  const uint8_t* next_ = nullptr;
  uint8_t* end_ = nullptr;      // the bytes turned big-endian end here
  uint8_t* raw_end_ = nullptr;  // the bytes read end here
  const uint8_t* limit_ = nullptr;
  BitBuffer bits_ = 0;  // unread bits, left-aligned; below them zeros or the bytes at next_
  unsigned count_ = 0;
  bool input_done_ = false;
  Status status_ = kOk;
};

// A copy of a BitReader's state in local variables for the length of a hot
// loop; sync() hands it back before anything else uses the reader.
class LocalBits {
 public:
  explicit LocalBits(BitReader& reader) : reader_(reader), s_(reader.save()) {}
  uint32_t peek(unsigned n) {
    if (s_.count < n) refill();
    return uint32_t(s_.bits >> (kBufferBits - n));
  }
  // At least kReadyBits ready: what follows may use peek_ready for up to
  // that many. Refilling a buffer that holds enough changes nothing, which
  // costs less than deciding whether to.
  void ensure() { refill(); }
  // At least n (up to kReadyBits) ready, refilling only when fewer are.
  void ensure(unsigned n) {
    if (s_.count < n) refill();
  }
  uint32_t peek_ready(unsigned n) const { return uint32_t(s_.bits >> (kBufferBits - n)); }
  // The same as peek_ready(kBufferBits - shift).
  uint32_t peek_shifted(unsigned shift) const { return uint32_t(s_.bits >> shift); }
  void skip(unsigned n) {
    s_.bits <<= n;
    s_.count -= n;
  }
  uint32_t read(unsigned n) {
    if (n == 0) return 0;
    const uint32_t value = peek(n);
    skip(n);
    return value;
  }
  void sync() { reader_.restore(s_); }
  // The reader's status is kept up to date by every slow refill.
  bool failed() const { return reader_.failed(); }
  Status status() const { return reader_.status(); }

 private:
  void refill() {
    if (s_.next <= s_.limit) {
      bits_detail::refill(s_.bits, s_.count, s_.next);
    } else {
      reader_.restore(s_);
      reader_.refill();
      s_ = reader_.save();
    }
  }

  BitReader& reader_;
  BitReader::State s_;
};

}  // namespace ace
