/*
 * Rebuilds a picture block inside the circular dictionary window: parameters, two tables and
 * residuals are read in turn from one bit reader, and each byte is predicted from earlier ones of
 * the block, so bytes must be decoded in order.
 */
#include "ace/decode/media.h"

#include "ace/decode/huffman.h"

namespace ace {
namespace {

constexpr unsigned kLengthBits = 17;
constexpr unsigned kPicClasses = 9;

// The residual's class and low bits, unfolded to a signed difference.
// False when the class code hits a hole or is wider than the value.
bool read_residual(BitReader& bits, const HuffmanTable& classes, unsigned value_bits, int32_t& residual) {
  const unsigned c = classes.decode(bits);
  if (c > value_bits) return false;
  // The top bit of u is implied by its class: class 3 with low bits 01 gives u = 5, which is odd
  // and unfolds to -3.
  const uint32_t u = c < 2 ? c : (1u << (c - 1)) | bits.read(c - 1);
  residual = u & 1 ? -int32_t(u >> 1) - 1 : int32_t(u >> 1);
  return true;
}

uint32_t read_length(BitReader& bits, uint64_t room) {
  const uint32_t length = bits.read(kLengthBits);
  // Narrowing room loses nothing: it is taken only when no larger than the 17-bit length.
  return length < room ? length : uint32_t(room);
}

}  // namespace

Status decode_pic(BitReader& bits, uint8_t* window, uint32_t mask, uint64_t position, uint64_t room,
                  uint32_t& produced) {
  const uint32_t row = bits.read(16);
  const unsigned planes = bits.read(2) + 1;
  const uint32_t length = read_length(bits, room);
  produced = length;
  if (row == 0) return kCorrupt;
  HuffmanTable contexts[2];
  HuffmanTable::WidthCodes codes;
  for (HuffmanTable& table : contexts)
    if (Status status = table.read(bits, kPicClasses, kMaxCodeWidth, codes); status != kOk) return status;

  const uint64_t start = position;
  for (uint32_t i = 0; i < length; ++i) {
    const bool left = i % row >= planes, up = i >= row;
    const int a = left ? window[(start + i - planes) & mask] : 0;
    const int b = up ? window[(start + i - row) & mask] : 0;
    const int c = left && up ? window[(start + i - row - planes) & mask] : 0;
    const int low = a < b ? a : b, high = a < b ? b : a;
    // With a = 10 and b = 20, c = 25 predicts 10, c = 5 predicts 20 and c = 12 predicts 18.
    const int prediction = c >= high ? low : c <= low ? high : a + b - c;
    const int activity = (a > c ? a - c : c - a) + (b > c ? b - c : c - b);
    int32_t residual;
    if (!read_residual(bits, contexts[activity > 16], 8, residual)) return kCorrupt;
    // The sum wraps modulo 256: 250 + 10 is stored as 4.
    window[(start + i) & mask] = uint8_t(prediction + residual);
    if (bits.failed()) return bits.status();
  }
  return bits.status();
}

}  // namespace ace
