#include "pack/ace/filters.h"

#include <array>
#include <bit>
#include <cmath>
#include <cstdlib>

#include "pack/ace/bit_writer.h"
#include "pack/ace/huffman.h"

namespace pack {
namespace {

// Bits per byte of an order-0 code for `data`.
double Entropy(const Bytes& data) {
  std::array<size_t, 256> counts{};
  for (uint8_t b : data) ++counts[b];
  double bits = 0;
  for (size_t c : counts)
    if (c) bits -= double(c) * std::log2(double(c) / double(data.size()));
  return bits / double(data.size());
}

size_t TrialSize(const Filtered& f) {
  LzEncoder trial(f.data, std::max<size_t>(f.data.size(), 1), LzOptions{16, 64, 1});
  return trial.EncodeEntry(0, f.data.size(), f.switches).size();
}

constexpr unsigned kSoundClasses = 17;

int32_t AsSigned(uint32_t value, unsigned bits) {
  const uint32_t half = 1u << (bits - 1);
  return int32_t(value & (2 * half - 1)) - int32_t(value & half) * 2;
}

// One SOUND block of `data` [start, start + size), as the reader reads it
// after the mode byte.
ModeSwitch SoundBlock(const Bytes& data, size_t start, size_t size, unsigned channels, bool is16Bit) {
  const unsigned valueBits = is16Bit ? 16 : 8, sampleBytes = valueBits / 8;
  const uint32_t valueMask = (1u << valueBits) - 1;
  struct Channel {
    uint32_t s1 = 0, s2 = 0, s3 = 0;
    uint32_t score[3] = {};
  } state[4];
  struct Residual {
    uint32_t folded;
    uint8_t cls;
  };
  std::vector<Residual> residuals;
  std::vector<uint32_t> freqs(kSoundClasses, 0);
  const size_t samples = size / sampleBytes;
  for (size_t n = 0; n < samples; ++n) {
    Channel& ch = state[n % channels];
    const size_t at = start + n * sampleBytes;
    const uint32_t sample = is16Bit ? Get16(&data[at]) : data[at];
    const uint32_t predictions[3] = {ch.s1, 2 * ch.s1 - ch.s2, 3 * ch.s1 - 3 * ch.s2 + ch.s3};
    unsigned best = 0;
    for (unsigned k = 1; k < 3; ++k)
      if (ch.score[k] < ch.score[best]) best = k;
    const int32_t r = AsSigned(sample - predictions[best], valueBits);
    const uint32_t folded = r >= 0 ? 2 * uint32_t(r) : 2 * uint32_t(-r) - 1;
    const uint8_t cls = uint8_t(std::bit_width(folded));
    residuals.push_back({folded, cls});
    ++freqs[cls];
    for (unsigned k = 0; k < 3; ++k) {
      const int32_t miss = AsSigned(sample - predictions[k], valueBits);
      ch.score[k] = ch.score[k] - (ch.score[k] >> 4) + uint32_t(miss < 0 ? -miss : miss);
    }
    ch.s3 = ch.s2;
    ch.s2 = ch.s1;
    ch.s1 = sample & valueMask;
  }
  ModeSwitch s{start, {{kModeSound, 8}}, size, {}, 0};
  BitWriter bits(s.block);
  bits.Write((channels - 1) | (is16Bit ? 4 : 0), 8);
  bits.Write(uint32_t(size), 17);
  const HuffmanCode code(freqs, kMaxCodeWidth);
  WriteWidths(bits, code.widths);
  for (const Residual& r : residuals) {
    code.Put(bits, r.cls);
    if (r.cls > 1) bits.Write(r.folded, r.cls - 1);  // the bits below the top one
  }
  if (samples * sampleBytes < size) bits.Write(data[start + size - 1], 8);
  s.blockBits = bits.BitCount();
  bits.Flush();
  return s;
}

constexpr unsigned kPicClasses = 9;

// One PIC block of data[start, start + size), as the reader reads it after the mode byte.
ModeSwitch PicBlock(const Bytes& data, size_t start, size_t size, unsigned row, unsigned planes) {
  struct Residual {
    uint32_t folded;
    uint8_t cls, context;
  };
  std::vector<Residual> residuals;
  std::vector<uint32_t> freqs[2] = {std::vector<uint32_t>(kPicClasses, 0), std::vector<uint32_t>(kPicClasses, 0)};
  const uint8_t* p = data.data() + start;
  for (size_t i = 0; i < size; ++i) {
    const bool left = i % row >= planes, up = i >= row;
    const int a = left ? p[i - planes] : 0, b = up ? p[i - row] : 0, c = left && up ? p[i - row - planes] : 0;
    const int low = std::min(a, b), high = std::max(a, b);
    const int prediction = c >= high ? low : c <= low ? high : a + b - c;
    const uint8_t context = std::abs(a - c) + std::abs(b - c) > 16;
    const int r = int8_t(uint8_t(p[i] - prediction));
    const uint32_t folded = r >= 0 ? 2 * uint32_t(r) : 2 * uint32_t(-r) - 1;
    const uint8_t cls = uint8_t(std::bit_width(folded));
    residuals.push_back({folded, cls, context});
    ++freqs[context][cls];
  }
  ModeSwitch s{start, {{kModePic, 8}}, size, {}, 0};
  BitWriter bits(s.block);
  bits.Write(row, 16);
  bits.Write(planes - 1, 2);
  bits.Write(uint32_t(size), 17);
  const HuffmanCode codes[2] = {HuffmanCode(freqs[0], kMaxCodeWidth), HuffmanCode(freqs[1], kMaxCodeWidth)};
  for (const HuffmanCode& code : codes) WriteWidths(bits, code.widths);
  for (const Residual& r : residuals) {
    codes[r.context].Put(bits, r.cls);
    if (r.cls > 1) bits.Write(r.folded, r.cls - 1);
  }
  s.blockBits = bits.BitCount();
  bits.Flush();
  return s;
}

// An uncompressed BMP picture: where its rows are and how they are laid out.
struct Bitmap {
  size_t offset = 0, size = 0;
  unsigned row = 0, planes = 0;
};

bool FindBitmap(const Bytes& d, Bitmap& bmp) {
  if (d.size() < 54 || d[0] != 'B' || d[1] != 'M') return false;
  const uint32_t offset = Get32(&d[10]), width = Get32(&d[18]), bits = Get16(&d[28]), compression = Get32(&d[30]);
  const int32_t height = int32_t(Get32(&d[22]));
  if (compression != 0 || (bits != 8 && bits != 24 && bits != 32) || width == 0 || width > 0xFFFF) return false;
  bmp.row = (width * bits + 31) / 32 * 4;
  bmp.planes = bits / 8;
  bmp.offset = offset;
  bmp.size = size_t(bmp.row) * size_t(height < 0 ? -int64_t(height) : height);
  return bmp.row <= 0xFFFF && bmp.row <= kMaxDeltaBlock && offset <= d.size() && bmp.size <= d.size() - offset;
}

}  // namespace

Filtered PicFilter(const Bytes& data, size_t offset, size_t size, unsigned row, unsigned planes) {
  Filtered f{data, {}, "pic/" + std::to_string(planes)};
  const size_t block = kMaxDeltaBlock / row * row;
  for (size_t start = 0; start < size; start += block)
    f.switches.push_back(PicBlock(data, offset + start, std::min(block, size - start), row, planes));
  return f;
}

Filtered SoundFilter(const Bytes& data, unsigned channels, bool is16Bit) {
  Filtered f{data, {}, "sound/" + std::to_string(channels) + (is16Bit ? "x16" : "x8")};
  // Whole frames per block, so that every block starts on the first channel.
  const size_t frame = channels * (is16Bit ? 2 : 1);
  const size_t block = kMaxDeltaBlock / frame * frame;
  for (size_t start = 0; start < data.size(); start += block)
    f.switches.push_back(SoundBlock(data, start, std::min(block, data.size() - start), channels, is16Bit));
  return f;
}

Filtered DeltaFilter(const Bytes& data, unsigned distance) {
  Filtered f;
  f.name = "delta/" + std::to_string(distance);
  f.data.reserve(data.size());
  for (size_t start = 0; start < data.size(); start += kMaxDeltaBlock) {
    const size_t size = std::min(kMaxDeltaBlock, data.size() - start);
    f.switches.push_back({start, {{kModeDelta, 8}, {distance, 8}, {uint32_t(size), 17}}});
    for (unsigned channel = 0; channel < distance; ++channel) {
      uint8_t previous = 0;
      for (size_t i = start + channel; i < start + size; i += distance) {
        f.data.push_back(uint8_t(data[i] - previous));
        previous = data[i];
      }
    }
  }
  // The last block ends by itself; matches must not run over its end.
  f.switches.push_back({data.size(), {}});
  return f;
}

Filtered ExeFilter(const Bytes& data, bool withE9) {
  Filtered f{data, {{0, {{kModeExe, 8}, {withE9 ? 1u : 0u, 8}}}}, withE9 ? "exe/e8e9" : "exe/e8"};
  Bytes& d = f.data;
  for (size_t i = 0; i < d.size();) {
    const uint32_t at = uint32_t(i);
    if (d[i] == 0xE8 && i + 5 <= d.size()) {
      Set32(d, i + 1, Get32(&d[i + 1]) + at);
      i += 5;
    } else if (withE9 && d[i] == 0xE9 && i + 3 <= d.size()) {
      Set16(d, i + 1, (Get16(&d[i + 1]) + at) & 0xFFFF);
      i += 3;
    } else {
      ++i;
    }
  }
  return f;
}

Filtered ChooseFilter(const Bytes& data, bool withMedia) {
  Filtered plain{data, {}, ""};
  // Small entries cannot repay a mode switch.
  if (data.size() < 1024) return plain;
  const double plainEntropy = Entropy(data);
  std::vector<Filtered> candidates;
  const bool program = data[0] == 'M' && data[1] == 'Z';
  if (program) {
    candidates.push_back(ExeFilter(data, false));
    candidates.push_back(ExeFilter(data, true));
  }
  if (Bitmap bmp; withMedia && FindBitmap(data, bmp) && bmp.size > 0)
    candidates.push_back(PicFilter(data, bmp.offset, bmp.size, bmp.row, bmp.planes));
  for (unsigned distance : {1u, 2u, 4u}) {
    Filtered delta = DeltaFilter(data, distance);
    if (Entropy(delta.data) < plainEntropy * 0.9) {
      candidates.push_back(std::move(delta));
      // What differences help, prediction may help more: audio of that frame size.
      if (!withMedia) continue;
      if (distance == 1) candidates.push_back(SoundFilter(data, 1, false));
      if (distance == 2) candidates.push_back(SoundFilter(data, 1, true)), candidates.push_back(SoundFilter(data, 2, false));
      if (distance == 4) candidates.push_back(SoundFilter(data, 2, true));
    }
  }
  if (candidates.empty()) return plain;
  size_t best = TrialSize(plain);
  Filtered chosen = std::move(plain);
  for (Filtered& c : candidates) {
    const size_t size = TrialSize(c);
    if (size < best) {
      best = size;
      chosen = std::move(c);
    }
  }
  return chosen;
}

}  // namespace pack
