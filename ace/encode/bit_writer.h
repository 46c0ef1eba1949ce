// The ACE bit stream: bits fill 32-bit words from the most significant end and
// each word is stored little-endian; the last word is padded with zero bits.
#pragma once

#include <cstdint>

#include "ace/encode/bytes.h"
#include "platform/little_endian.h"

namespace pack {

class BitWriter {
 public:
  explicit BitWriter(Bytes& out) : out_(out) {}

  // Appends the low `count` bits of `value`, the most significant first (count <= 32).
  void Write(uint32_t value, unsigned count) {
    if (count == 0) return;
    pending_ = pending_ << count | (value & (count == 32 ? ~0u : (1u << count) - 1));
    pendingBits_ += count;
    if (pendingBits_ >= 32) {
      pendingBits_ -= 32;
      le::append32(out_, uint32_t(pending_ >> pendingBits_));
    }
    bitCount_ += count;
  }

  // Pads the current word with zero bits and stores it.
  void Flush() {
    if (pendingBits_) le::append32(out_, uint32_t(pending_ << (32 - pendingBits_)));
    pendingBits_ = 0;
  }

  uint64_t BitCount() const { return bitCount_; }

 private:
  Bytes& out_;
  uint64_t pending_ = 0;  // the unwritten bits are its low pendingBits_ bits
  unsigned pendingBits_ = 0;
  uint64_t bitCount_ = 0;
};

}  // namespace pack
