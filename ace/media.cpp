/*
 * Decodes a SOUND or PIC block straight into the dictionary window. Both decoders read the
 * parameters, then the Huffman tables, then one residual per value, which read_residual() unfolds
 * and which is added to a prediction from values already decoded. position is passed by value, so
 * the caller has to advance its own by produced.
 */
#include "ace/media.h"

#include "ace/huffman.h"

namespace ace {
namespace {

constexpr unsigned kLengthBits = 17;
constexpr unsigned kSoundClasses = 17;
constexpr unsigned kPicClasses = 9;

// The residual's class and low bits, unfolded to a signed difference.
// False when the class code hits a hole or is wider than the value.
bool read_residual(BitReader& bits, const HuffmanTable& classes, unsigned value_bits, int32_t& residual) {
  const unsigned c = classes.decode(bits);
  if (c > value_bits) return false;
  // Class 3 with low bits 01 gives u = 4 | 1 = 5, unfolded to -3; u = 6 gives 3. Classes 0 and 1
  // are handled apart since they have no low bits.
  const uint32_t u = c < 2 ? c : (1u << (c - 1)) | bits.read(c - 1);
  residual = u & 1 ? -int32_t(u >> 1) - 1 : int32_t(u >> 1);
  return true;
}

// Reads the low value_bits bits as two's complement: for 8 bits, 200 becomes 200 - 256 = -56.
int32_t as_signed(uint32_t value, unsigned value_bits) {
  const uint32_t half = 1u << (value_bits - 1);
  return int32_t(value & (2 * half - 1)) - int32_t(value & half) * 2;
}

uint32_t read_length(BitReader& bits, uint64_t room) {
  const uint32_t length = bits.read(kLengthBits);
  return length < room ? length : uint32_t(room);
}

struct Channel {
  uint32_t s1 = 0, s2 = 0, s3 = 0;
  uint32_t score[3] = {};
};

}  // namespace

Status decode_sound(BitReader& bits, uint8_t* window, uint32_t mask, uint64_t position, uint64_t room,
                    uint32_t& produced) {
  const unsigned format = bits.read(8);
  const uint32_t length = read_length(bits, room);
  produced = length;
  if (format & ~7u) return kCorrupt;
  const unsigned channels = (format & 3) + 1;
  const unsigned value_bits = format & 4 ? 16 : 8;
  const unsigned sample_bytes = value_bits / 8;
  const uint32_t value_mask = (1u << value_bits) - 1;
  HuffmanTable classes;
  if (Status status = classes.read(bits, kSoundClasses, kMaxCodeWidth); status != kOk) return status;

  Channel state[4];
  const uint32_t samples = length / sample_bytes;
  for (uint32_t n = 0; n < samples; ++n) {
    Channel& ch = state[n % channels];
    // Left unmasked: unsigned arithmetic wraps modulo 2^32, a multiple of 2^value_bits, so masking
    // the sum later gives the same result.
    const uint32_t predictions[3] = {ch.s1, 2 * ch.s1 - ch.s2, 3 * ch.s1 - 3 * ch.s2 + ch.s3};
    unsigned best = 0;
    for (unsigned k = 1; k < 3; ++k)
      if (ch.score[k] < ch.score[best]) best = k;
    int32_t residual;
    if (!read_residual(bits, classes, value_bits, residual)) return kCorrupt;
    const uint32_t sample = (predictions[best] + uint32_t(residual)) & value_mask;
    for (unsigned k = 0; k < 3; ++k) {
      const int32_t miss = as_signed(sample - predictions[k], value_bits);
      // All three predictors are scored, not just the one used, so another can take over. A score
      // of 160 with a miss of 5 becomes 160 - 10 + 5 = 155.
      ch.score[k] = ch.score[k] - (ch.score[k] >> 4) + uint32_t(miss < 0 ? -miss : miss);
    }
    ch.s3 = ch.s2;
    ch.s2 = ch.s1;
    ch.s1 = sample;
    for (unsigned byte = 0; byte < sample_bytes; ++byte) window[position++ & mask] = uint8_t(sample >> (8 * byte));
    if (bits.failed()) return bits.status();
  }
  if (samples * sample_bytes < length) window[position & mask] = uint8_t(bits.read(8));
  return bits.status();
}

Status decode_pic(BitReader& bits, uint8_t* window, uint32_t mask, uint64_t position, uint64_t room,
                  uint32_t& produced) {
  const uint32_t row = bits.read(16);
  const unsigned planes = bits.read(2) + 1;
  const uint32_t length = read_length(bits, room);
  produced = length;
  // Needed before the loop, where i % row would divide by zero.
  if (row == 0) return kCorrupt;
  HuffmanTable contexts[2];
  for (HuffmanTable& table : contexts)
    if (Status status = table.read(bits, kPicClasses, kMaxCodeWidth); status != kOk) return status;

  const uint64_t start = position;
  for (uint32_t i = 0; i < length; ++i) {
    const bool left = i % row >= planes, up = i >= row;
    const int a = left ? window[(start + i - planes) & mask] : 0;
    const int b = up ? window[(start + i - row) & mask] : 0;
    const int c = left && up ? window[(start + i - row - planes) & mask] : 0;
    const int low = a < b ? a : b, high = a < b ? b : a;
    // With a = 100 and b = 60, c = 50 predicts 100, c = 110 predicts 60, and c = 80 predicts 100 +
    // 60 - 80 = 80.
    const int prediction = c >= high ? low : c <= low ? high : a + b - c;
    const int activity = (a > c ? a - c : c - a) + (b > c ? b - c : c - b);
    int32_t residual;
    if (!read_residual(bits, contexts[activity > 16], 8, residual)) return kCorrupt;
    // The cast wraps modulo 256: prediction 250 with residual 10 stores 4.
    window[(start + i) & mask] = uint8_t(prediction + residual);
    if (bits.failed()) return bits.status();
  }
  return bits.status();
}

}  // namespace ace
