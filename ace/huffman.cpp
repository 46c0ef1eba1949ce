#include "ace/huffman.h"

#include <cstring>
#include <utility>

namespace ace {

namespace {

struct SortEntry {
  uint8_t width;
  uint16_t symbol;
};

// What the sort below does to a range whose widths are all equal, without
// comparing: each partition then swaps every pair from the outside in (the
// middle element of an odd range stays and belongs to both halves), and the
// halves go on the same way. Deep in the sort most ranges are like this.
void sort_equal_widths(SortEntry* a, int left, int right) {
  for (;;) {
    int l = left, r = right;
    while (l < r) std::swap(a[l++], a[r--]);
    if (r - left >= 2) sort_equal_widths(a, left, r);
    if (right - l < 2) return;
    left = l;
  }
}

bool all_equal_widths(const SortEntry* a, int left, int right) {
  for (int i = left + 1; i <= right; ++i)
    if (a[i].width != a[left].width) return false;
  return true;
}

// Orders symbols by width, longest first. Codes are handed out in the order
// this particular sort leaves equal widths in (a quicksort with the last
// element as pivot, not a stable order), so it must be exactly this one.
void sort_by_width(SortEntry* a, int left, int right) {
  for (;;) {
    if (all_equal_widths(a, left, right)) {
      // Unused symbols (width 0) end up last and get no code: their order
      // among themselves is of no consequence.
      if (a[left].width != 0) sort_equal_widths(a, left, right);
      return;
    }
    int l = left, r = right;
    const uint8_t pivot = a[right].width;
    do {
      while (l < right && a[l].width > pivot) ++l;
      while (r > left && a[r].width < pivot) --r;
      if (l <= r) std::swap(a[l++], a[r--]);
    } while (l < r);
    if (left < r) {
      if (left < r - 1) {
        sort_by_width(a, left, r);
      } else if (a[left].width < a[r].width) {
        std::swap(a[left], a[r]);
      }
    }
    if (right <= l) return;
    if (l < right - 1) {
      left = l;  // the second part iteratively: bounded recursion depth on one side
      continue;
    }
    if (a[l].width < a[right].width) std::swap(a[l], a[right]);
    return;
  }
}

}  // namespace

unsigned code_order(const uint8_t* widths, unsigned num_symbols, uint16_t* order) {
  SortEntry sorted[kMaxSymbols];
  unsigned used = 0;
  for (unsigned s = 0; s < num_symbols; ++s) {
    sorted[s] = {widths[s], uint16_t(s)};
    used += widths[s] != 0;
  }
  if (num_symbols > 1) sort_by_width(sorted, 0, int(num_symbols) - 1);
  for (unsigned i = 0; i < used; ++i) order[i] = sorted[used - 1 - i].symbol;
  return used;
}

// Spans of codes are long where codes are short: whole 8-byte stores fill
// them, and a few single ones the rest.
void HuffmanTable::fill(uint32_t from, uint32_t count, uint16_t entry) {
  const uint64_t four = entry * 0x0001000100010001ull;
  uint32_t k = 0;
  for (; k + 4 <= count; k += 4) std::memcpy(&table_[from + k], &four, sizeof four);
  for (; k < count; ++k) table_[from + k] = entry;
}

Status HuffmanTable::build(const uint8_t* widths, unsigned num_symbols, unsigned max_width) {
  max_width_ = max_width;
  const uint32_t size = 1u << max_width;
  for (unsigned s = 0; s < num_symbols; ++s)
    if (widths[s] > max_width) return kCorrupt;
  uint16_t order[kMaxSymbols];
  const unsigned used = code_order(widths, num_symbols, order);
  uint32_t next = 0;
  if (used < 2) {
    // A code with one symbol (or none) still spends one bit: symbol 0 is sent.
    fill(0, size / 2, uint16_t((used ? order[0] : 0) << kSymbolShift | 1));
    next = size / 2;
  }
  for (unsigned i = 0; i < used && used >= 2; ++i) {
    const unsigned width = widths[order[i]];
    const uint32_t span = size >> width;
    if (next + span > size) return kCorrupt;
    fill(next, span, uint16_t(order[i] << kSymbolShift | width));
    next += span;
  }
  // Holes consume nothing; the decoder treats them as damage.
  fill(next, size - next, uint16_t(kHole << kSymbolShift));
  return kOk;
}

Status HuffmanTable::read(BitReader& reader, unsigned num_symbols, unsigned max_width) {
  LocalBits bits(reader);
  const Status status = read_widths(bits, num_symbols, max_width);
  bits.sync();
  return status;
}

Status HuffmanTable::read_widths(LocalBits& bits, unsigned num_symbols, unsigned max_width) {
  uint8_t widths[kMaxSymbols];  // 0..last are all set below
  unsigned last = bits.read(kHighestSymbolBits);
  if (last >= num_symbols) last = num_symbols - 1;
  const unsigned lower = bits.read(kLowerWidthBits);
  const unsigned upper = bits.read(kUpperWidthBits);

  uint8_t width_widths[16];
  for (unsigned i = 0; i <= upper; ++i) width_widths[i] = uint8_t(bits.read(kWidthWidthBits));
  HuffmanTable width_code;
  Status status = width_code.build(width_widths, upper + 1, kWidthCodeWidth);
  if (status != kOk) return status;

  for (unsigned i = 0; i <= last;) {
    const unsigned s = width_code.decode(bits);
    if (is_hole(s) || bits.failed()) return bits.failed() ? bits.status() : kCorrupt;
    if (s < upper) {
      widths[i++] = uint8_t(s);
    } else {
      for (unsigned run = bits.read(kZeroRunBits) + kShortestZeroRun; run > 0 && i <= last; --run) widths[i++] = 0;
    }
  }
  // Both terms are below UPPER, so one subtraction does the modulo.
  for (unsigned i = 1; i <= last && upper > 0; ++i) {
    const unsigned sum = widths[i] + widths[i - 1];
    widths[i] = uint8_t(sum >= upper ? sum - upper : sum);
  }
  for (unsigned i = 0; i <= last; ++i)
    if (widths[i]) widths[i] = uint8_t(widths[i] + lower);
  // Only the widths sent take part in the sort: the pivots depend on it.
  return build(widths, last + 1, max_width);
}

}  // namespace ace
