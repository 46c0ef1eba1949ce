// The bit reader of ACE's packed data. The stream is a sequence of 32-bit
// little-endian words; bits are taken from the most significant end of each
// word. A stream whose length is not a multiple of four is padded with zero
// bytes, and reading a few words past the end yields zeros; reading further
// marks the stream as damaged, so a decoder fed garbage always comes to an end.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "platform/little_endian.h"
#include "ace/status.h"
#include "ace/stream.h"

namespace ace {

class BitReader {
 public:
  // `buffer` (a multiple of 4 bytes, at least 8) holds the packed bytes read
  // from `in`; it is the caller's and must outlive the reader's use.
  void start(Input& in, uint8_t* buffer, size_t capacity) {
    in_ = &in;
    buffer_ = buffer;
    capacity_ = capacity;
    next_ = end_ = buffer;
    bits_ = 0;
    count_ = 0;
    padding_words_ = 0;
    input_done_ = false;
    status_ = kOk;
  }

  // The next n bits (1..32) without consuming them.
  uint32_t peek(unsigned n) {
    if (count_ < n) refill();
    return uint32_t(bits_ >> (64 - n));
  }
  void skip(unsigned n) {
    bits_ <<= n;
    count_ -= n;
  }
  uint32_t read(unsigned n) {
    if (n == 0) return 0;
    const uint32_t value = peek(n);
    skip(n);
    return value;
  }

  // The reader's hot state, for a decoding loop that keeps it in registers
  // (LocalBits); refill() then serves the slow path.
  struct State {
    uint64_t bits;
    unsigned count;
    uint8_t* next;
    uint8_t* end;
  };
  State save() const { return {bits_, count_, next_, end_}; }
  void restore(const State& s) {
    bits_ = s.bits;
    count_ = s.count;
    next_ = s.next;
    end_ = s.end;
  }
  void refill() {
    while (count_ <= 32) {
      uint32_t word;
      if (end_ - next_ >= 4) {
        word = le::get32(next_);
        next_ += 4;
      } else {
        word = slow_word();
      }
      bits_ |= uint64_t(word) << (32 - count_);
      count_ += 32;
    }
  }

  // kOk while the stream is sound; kCorrupt once it was read well past its
  // end; the input's own error if reading failed.
  Status status() const { return status_; }
  bool failed() const { return status_ != kOk; }

 private:
  // Words that may be read past the end before the stream counts as damaged:
  // the decoder looks ahead up to 64 bits.
  static constexpr unsigned kMaxPaddingWords = 4;

  uint32_t slow_word() {
    if (!input_done_) fill();
    const size_t left = size_t(end_ - next_);
    if (left >= 4) {
      const uint32_t word = le::get32(next_);
      next_ += 4;
      return word;
    }
    // The last, partial word is padded with zero bytes.
    uint8_t last[4] = {};
    std::memcpy(last, next_, left);
    next_ = end_;
    if (left == 0 && ++padding_words_ > kMaxPaddingWords && status_ == kOk) status_ = kCorrupt;
    return le::get32(last);
  }

  void fill() {
    const size_t left = size_t(end_ - next_);
    std::memmove(buffer_, next_, left);
    next_ = buffer_;
    end_ = buffer_ + left;
    while (end_ < buffer_ + capacity_) {
      size_t got = 0;
      Status status = in_->read(end_, size_t(buffer_ + capacity_ - end_), got);
      if (status != kOk) {
        status_ = status;
        input_done_ = true;
        break;
      }
      if (got == 0) {
        input_done_ = true;
        break;
      }
      end_ += got;
    }
  }

  Input* in_ = nullptr;
  uint8_t* buffer_ = nullptr;
  size_t capacity_ = 0;
  uint8_t* next_ = nullptr;
  uint8_t* end_ = nullptr;
  uint64_t bits_ = 0;  // unread bits, left-aligned
  unsigned count_ = 0;
  unsigned padding_words_ = 0;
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
    return uint32_t(s_.bits >> (64 - n));
  }
  // At least 32 bits ready: what follows may use peek_ready for up to that many.
  void ensure32() {
    if (s_.count < 32) refill();
  }
  uint32_t peek_ready(unsigned n) const { return uint32_t(s_.bits >> (64 - n)); }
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
    if (s_.end - s_.next >= 4) {
      s_.bits |= uint64_t(le::get32(s_.next)) << (32 - s_.count);
      s_.next += 4;
      s_.count += 32;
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
