/*
 * Prepares an entry's bytes for LZ77. DeltaFilter and ExeFilter each return the changed bytes
 * together with the switches that go with them, and ChooseFilter packs its candidates for
 * comparison and keeps the smallest. An entropy estimate decides which delta forms are worth a
 * trial packing.
 */
#include "pack/ace/filters.h"

#include <array>
#include <cmath>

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
  // Cheap settings (16 nodes per search, one parse) are enough to rank candidates against each
  // other. The window spans the whole entry and stays at least 1 for empty data.
  LzEncoder trial(f.data, std::max<size_t>(f.data.size(), 1), LzOptions{16, 64, 1});
  return trial.EncodeEntry(0, f.data.size(), f.switches).size();
}

}  // namespace

Filtered DeltaFilter(const Bytes& data, unsigned distance) {
  Filtered f;
  f.name = "delta/" + std::to_string(distance);
  f.data.reserve(data.size());
  for (size_t start = 0; start < data.size(); start += kMaxDeltaBlock) {
    const size_t size = std::min(kMaxDeltaBlock, data.size() - start);
    f.switches.push_back({start,
                          {{ace::kModeDelta, ace::kModeBits},
                           {distance, ace::kDeltaDistanceBits},
                           {uint32_t(size), ace::kDeltaLengthBits}}});
    // With distance 2 the bytes 10 12 15 13 become 10 5, then 12 1. Each channel restarts from
    // zero in each block, and differences wrap modulo 256: 3 after 250 is stored as 9.
    for (unsigned channel = 0; channel < distance; ++channel) {
      uint8_t previous = 0;
      for (size_t i = start + channel; i < start + size; i += distance) {
        f.data.push_back(uint8_t(data[i] - previous));
        previous = data[i];
      }
    }
    // As the archiver does, each block is followed by a switch back to plain
    // LZ77, except where the entry ends with it.
    if (start + size < data.size()) f.switches.push_back({start + size, {{ace::kModeLz77, ace::kModeBits}}});
  }
  return f;
}

Filtered ExeFilter(const Bytes& data) {
  Filtered f{data, {{0, {{ace::kModeExe, ace::kModeBits}, {ace::kExeWithE9, ace::kExeModeBits}}}}, "exe"};
  Bytes& d = f.data;
  for (size_t i = 0; i < d.size();) {
    const uint32_t at = uint32_t(i);
    // A call at 0x100 with operand 0x20 and one at 0x110 with operand 0x10 both end up holding
    // 0x120.
    if (d[i] == 0xE8 && i + 5 <= d.size()) {
      Set32(d, i + 1, Get32(&d[i + 1]) + at);
      i += 5;
    } else if (d[i] == 0xE9 && i + 3 <= d.size()) {
      Set16(d, i + 1, (Get16(&d[i + 1]) + at) & 0xFFFF);
      i += 3;
    } else {
      ++i;
    }
  }
  return f;
}

Filtered ChooseFilter(const Bytes& data) {
  Filtered plain{data, {}, ""};
  // Small entries cannot repay a mode switch.
  if (data.size() < 1024) return plain;
  const double plainEntropy = Entropy(data);
  std::vector<Filtered> candidates;
  if (data[0] == 'M' && data[1] == 'Z') candidates.push_back(ExeFilter(data));
  for (unsigned distance : {1u, 2u, 4u}) {
    Filtered delta = DeltaFilter(data, distance);
    if (Entropy(delta.data) < plainEntropy * 0.9) candidates.push_back(std::move(delta));
  }
  if (candidates.empty()) return plain;
  size_t best = TrialSize(plain);
  Filtered chosen = std::move(plain);
  for (Filtered& c : candidates) {
    const size_t size = TrialSize(c);
    // Strictly smaller, so on a tie plain LZ77 or the earlier candidate stays.
    if (size < best) {
      best = size;
      chosen = std::move(c);
    }
  }
  return chosen;
}

}  // namespace pack
