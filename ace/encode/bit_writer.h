// The ACE bit stream: bits fill 32-bit words from the most significant end and
// each word is stored little-endian; the last word is padded with zero bits.
#pragma once

#include <cstdint>

#include "ace/encode/bytes.h"
#include "platform/little_endian.h"

namespace ace {

class BitWriter {
 public:
  explicit BitWriter(Bytes& out) : out_(out) {}

  // Appends the low `count` bits of `value`, the most significant first (count <= 32).
  void write(uint32_t value, unsigned count) {
    if (count == 0) return;
    pending_ = pending_ << count | (value & (count == 32 ? ~0u : (1u << count) - 1));
    pending_bits_ += count;
    if (pending_bits_ >= 32) {
      pending_bits_ -= 32;
      le::append32(out_, uint32_t(pending_ >> pending_bits_));
    }
  }

  // Pads the current word with zero bits and stores it.
  void flush() {
    if (pending_bits_) le::append32(out_, uint32_t(pending_ << (32 - pending_bits_)));
    pending_bits_ = 0;
  }

 private:
  Bytes& out_;
  uint64_t pending_ = 0;  // the unwritten bits are its low pendingBits_ bits
  unsigned pending_bits_ = 0;
};

}  // namespace ace
