/*
 * Filters an entry's bytes ahead of LZ77, builds the mode switches that go with them, and picks a
 * filter by trial packing. A FilterStream takes put() calls in entry order and then one finish();
 * between calls held_ keeps the input that cannot be released yet. apply_filter() runs a whole
 * buffer through the same stream, and choose_filter() measures the result. The stream and
 * filter_switches() must cut DELTA blocks at the same places, since the switches carry the block
 * lengths.
 */
#include "ace/encode/filters.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "platform/little_endian.h"

namespace ace {
namespace {

// Bits per byte of an order-0 code for `data`.
double entropy(const Bytes& data) {
  std::array<size_t, 256> counts{};
  for (uint8_t b : data) ++counts[b];
  double bits = 0;
  for (size_t c : counts)
    if (c) bits -= double(c) * std::log2(double(c) / double(data.size()));
  // `data` must not be empty, as its size is the divisor; choose_filter() turns away short samples
  // before it calls this.
  return bits / double(data.size());
}

size_t trial_size(FilterChoice choice, const Bytes& data) {
  const Filtered f = apply_filter(choice, data);
  return encode_alone(f.data, f.switches, LzOptions{16, 64, 1}).size();
}

void delta_block(const uint8_t* block, size_t size, unsigned distance, Bytes& out) {
  // Each channel starts again from zero: 10 20 13 25 at distance 2 becomes 10 3 20 5. Differences
  // wrap modulo 256.
  for (unsigned channel = 0; channel < distance; ++channel) {
    uint8_t previous = 0;
    for (size_t i = channel; i < size; i += distance) {
      out.push_back(uint8_t(block[i] - previous));
      previous = block[i];
    }
  }
}

// Converts the EXE operands of d from `at` on while each one lies wholly in
// d, or until its end when `last`; returns where it stopped.
size_t exe_convert(Bytes& d, size_t at, uint64_t position, bool last) {
  size_t i = at;
  while (i < d.size()) {
    // Counted from the entry's start, not the buffer's, so the result does not depend on how the
    // input was cut: an E8 at position 0x100 with operand 0x20 gets 0x120.
    const uint32_t where = uint32_t(position + i);
    const size_t operand = d[i] == 0xE8 ? 4 : d[i] == 0xE9 ? 2 : 0;
    if (!operand || i + 1 + operand > d.size()) {
      if (operand && !last) break;  // the operand may still come
      ++i;
    } else if (operand == 4) {
      le::put32(&d[i + 1], le::get32(&d[i + 1]) + where);
      i += 5;
    } else {
      le::put16(&d[i + 1], (le::get16(&d[i + 1]) + where) & 0xFFFF);
      i += 3;
    }
  }
  return i;
}

}  // namespace

std::string FilterChoice::name() const {
  switch (kind) {
    case kDelta: return "delta/" + std::to_string(distance);
    case kExe: return "exe";
    default: return "";
  }
}

std::vector<ModeSwitch> filter_switches(FilterChoice choice, uint64_t size) {
  std::vector<ModeSwitch> switches;
  if (choice.kind == FilterChoice::kExe) switches.push_back({0, {{kModeExe, kModeBits}, {kExeWithE9, kExeModeBits}}});
  if (choice.kind != FilterChoice::kDelta) return switches;
  // An entry of kMaxDeltaBlock + 10 bytes gets DELTA at 0, then LZ77 and a DELTA of length 10,
  // both at kMaxDeltaBlock and in that order. An empty entry gets no switches.
  for (uint64_t start = 0; start < size; start += kMaxDeltaBlock) {
    const size_t block = size_t(std::min<uint64_t>(kMaxDeltaBlock, size - start));
    switches.push_back({size_t(start),
                        {{kModeDelta, kModeBits},
                         {choice.distance, kDeltaDistanceBits},
                         {uint32_t(block), kDeltaLengthBits}}});
    // As the archiver does, each block is followed by a switch back to plain
    // LZ77, except where the entry ends with it.
    if (start + block < size) switches.push_back({size_t(start + block), {{kModeLz77, kModeBits}}});
  }
  return switches;
}

void FilterStream::release(size_t count, Bytes& out) {
  if (choice_.kind == FilterChoice::kDelta) delta_block(held_.data(), count, choice_.distance, out);
  else out.insert(out.end(), held_.begin(), held_.begin() + std::ptrdiff_t(count));
  held_.erase(held_.begin(), held_.begin() + std::ptrdiff_t(count));
  position_ += count;
  // Under DELTA scanned_ stays 0, and the min keeps the subtraction from wrapping.
  scanned_ -= std::min(scanned_, count);
}

void FilterStream::put(const uint8_t* data, size_t size, Bytes& out) {
  if (choice_.kind == FilterChoice::kNone) {
    out.insert(out.end(), data, data + size);
    position_ += size;
    return;
  }
  held_.insert(held_.end(), data, data + size);
  // Only full DELTA blocks leave here; a shorter last one waits for finish().
  if (choice_.kind == FilterChoice::kDelta) {
    while (held_.size() >= kMaxDeltaBlock) release(kMaxDeltaBlock, out);
  } else {
    // Stops at an opcode whose operand is incomplete, so at most four bytes stay held and are
    // scanned again with the next piece.
    scanned_ = exe_convert(held_, scanned_, position_, false);
    release(std::min(scanned_, held_.size()), out);
  }
}

void FilterStream::finish(Bytes& out) {
  if (choice_.kind == FilterChoice::kExe) scanned_ = exe_convert(held_, scanned_, position_, true);
  if (!held_.empty()) release(held_.size(), out);
}

Filtered apply_filter(FilterChoice choice, const Bytes& data) {
  Filtered f;
  f.data.reserve(data.size());
  FilterStream stream(choice, data.size());
  stream.put(data.data(), data.size(), f.data);
  stream.finish(f.data);
  f.switches = filter_switches(choice, data.size());
  return f;
}

bool exe_may_end_with(const uint8_t* tail, size_t size) {
  return std::none_of(tail, tail + size, [](uint8_t b) { return b == 0xE8 || b == 0xE9; });
}

FilterChoice choose_filter(const Bytes& data) {
  // Small entries cannot repay a mode switch.
  if (data.size() < 1024) return {};
  const double plain_entropy = entropy(data);
  std::vector<FilterChoice> candidates;
  // x86 code, whether a Windows program or another system's.
  const bool program = (data[0] == 'M' && data[1] == 'Z') || (data[0] == 0x7F && data[1] == 'E' && data[2] == 'L' && data[3] == 'F');
  if (program) candidates.push_back({FilterChoice::kExe});
  for (unsigned distance : {1u, 2u, 4u}) {
    const FilterChoice delta{FilterChoice::kDelta, distance};
    // A cheap screen before the trial packing: if the plain sample has 6.0 bits per byte, a
    // distance must come below 5.4.
    if (entropy(apply_filter(delta, data).data) < plain_entropy * 0.9) candidates.push_back(delta);
  }
  if (candidates.empty()) return {};
  // Plain LZ77 sets the mark; a tie keeps the earlier choice.
  size_t best = trial_size({}, data);
  FilterChoice chosen;
  for (const FilterChoice& c : candidates) {
    const size_t size = trial_size(c, data);
    if (size < best) {
      best = size;
      chosen = c;
    }
  }
  return chosen;
}

}  // namespace ace
