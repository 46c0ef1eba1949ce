#include "ace/decode/filters.h"

#include <bit>
#include <cstring>

#include "ace/decode/bitreader.h"
#include "platform/little_endian.h"

namespace ace {

// The block lies in the window one channel after the other, each channel's
// bytes in order: a channel is read as one run, which wraps around the
// window's end at most once in the whole block.
void undo_delta(const uint8_t* window, uint32_t mask, uint64_t from, uint8_t* out, size_t size, unsigned distance) {
  uint32_t at = uint32_t(from) & mask;
  for (unsigned channel = 0; channel < distance && channel < size; ++channel) {
    const size_t count = (size - channel + distance - 1) / distance;  // the channel's bytes
    uint8_t sum = 0;
    uint8_t* to = out + channel;
    if (at + count <= size_t(mask) + 1) {
      for (const uint8_t *p = window + at, *end = p + count; p != end; ++p, to += distance) {
        sum = uint8_t(sum + *p);
        *to = sum;
      }
      at = uint32_t(at + count) & mask;
    } else {
      for (size_t k = 0; k < count; ++k, to += distance) {
        sum = uint8_t(sum + window[at]);
        at = (at + 1) & mask;
        *to = sum;
      }
    }
  }
}

namespace {

// The first i at or after `from` where data[i] is E8 or E9, or `size`. A
// register's worth of bytes is looked at together (eight or four): a byte
// that matches leaves a zero byte in x, and the first zero byte is found
// exactly.
size_t next_opcode(const uint8_t* data, size_t from, size_t size) {
  using Word = BitBuffer;  // as wide as a register (and as the 32-bit builds' in their tests)
  constexpr uint8_t mask = 0xFE;
  constexpr Word kOnes = ~Word(0) / 0xFF, kHigh = kOnes * 0x80;
  size_t i = from;
  for (; i + sizeof(Word) <= size; i += sizeof(Word)) {
    Word v;
    std::memcpy(&v, data + i, sizeof v);  // little-endian: data[i] is the low byte
    const Word x = (v & kOnes * mask) ^ (kOnes * 0xE8);
    const Word zero = (x - kOnes) & ~x & kHigh;
    if (zero) return i + (size_t(std::countr_zero(zero)) >> 3);
  }
  for (; i < size; ++i)
    if ((data[i] & mask) == 0xE8) return i;
  return size;
}

}  // namespace

size_t undo_exe(uint8_t* data, size_t size, uint64_t position, bool wide_e8, bool last) {
  size_t i = 0;
  while ((i = next_opcode(data, i, size)) < size) {
    const size_t operand = wide_e8 && data[i] == 0xE8 ? 4 : 2;
    if (i + 1 + operand > size) {
      if (!last) return i;
      break;
    }
    const uint32_t at = uint32_t(position + i);
    uint8_t* p = data + i + 1;
    if (operand == 4) {
      le::put32(p, le::get32(p) - at);
    } else {
      le::put16(p, uint16_t(le::get16(p) - at));
    }
    i += 1 + operand;
  }
  return size;
}

}  // namespace ace
