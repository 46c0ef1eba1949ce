#include "ace/huffman.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace ace {

namespace {

// A symbol and its width in one 16-bit key, the width above the symbol's
// bits: keys compare as their widths do, whatever the symbols. Every unused
// symbol's key is 0: it gets no code, and where it ends up among the other
// unused ones is of no consequence. Widths are below 128.
using Key = uint16_t;
constexpr unsigned kKeyShift = kHighestSymbolBits;
constexpr Key kSymbolBits = (1u << kKeyShift) - 1;
constexpr Key key_of(unsigned width, unsigned symbol) { return Key((width << kKeyShift | symbol) & (0u - (width != 0))); }
constexpr unsigned width_of(Key key) { return key >> kKeyShift; }

// What the sort below does to a range whose widths are all equal, without
// comparing: each partition then swaps every pair from the outside in (the
// middle element of an odd range stays and belongs to both halves), and the
// halves go on the same way. Deep in the sort most ranges are like this.
void sort_equal_widths(Key* a, int left, int right) {
  for (;;) {
    int l = left, r = right;
    while (l < r) std::swap(a[l++], a[r--]);
    if (r - left >= 2) sort_equal_widths(a, left, r);
    if (right - l < 2) return;
    left = l;
  }
}

// Four keys at once, for the long runs of unused symbols (keys of 0).
bool unused4(const Key* a) {
  uint64_t four;
  std::memcpy(&four, a, sizeof four);
  return four == 0;
}

// Two keys as the sort leaves them: the wider first.
void sort_two(Key* a, int first, int second) {
  if (width_of(a[first]) < width_of(a[second])) std::swap(a[first], a[second]);
}

// Sorted, a range that holds one used key has it first; one that holds none
// is left as it is.
void move_single_first(Key* a, int left, int right) {
  int i = left;
  while (i + 3 <= right && unused4(a + i)) i += 4;
  while (i < right && a[i] == 0) ++i;
  std::swap(a[left], a[i]);
}

// Orders symbols by width, longest first. Codes are handed out in the order
// this particular sort leaves equal widths in (a quicksort with the last
// element as pivot, not a stable order), so it must be exactly this one.
// The widths in a[left..right] lie within low..high, and `used` of its keys,
// or one fewer, are used symbols': where the range is all one width, or holds
// one used key or none, its order is known without comparing. Unused symbols
// are many in a small entry's tables: the partitions pass over their runs
// four at a time, which changes nothing of the order, and the first
// partition of a whole table over `listed`, its used keys by symbol.
void sort_by_width(Key* a, int left, int right, unsigned low, unsigned high, int used, const Key* listed = nullptr) {
  for (;;) {
    if (used < 2) {
      if (used == 1) move_single_first(a, left, right);
      return;
    }
    if (low == high) {
      sort_equal_widths(a, left, right);
      return;
    }
    int l = left, r = right;
    const unsigned pivot = width_of(a[right]);
    const Key wider = Key(pivot << kKeyShift | kSymbolBits), narrower = Key(pivot << kKeyShift);
    const Key* const list = listed;
    listed = nullptr;
    if (pivot == 0) {
      // The left scan stops at every unused symbol, the right one anywhere:
      // both walked one key a step, each unused key swapped with the one at
      // r. That spares the scan loop whose exit, at the first unused key
      // after used ones, is mispredicted. A used key's step past r ends the
      // walk at r + 1, where the scan would stop too: an unused key was
      // swapped there.
      while (l <= r) {
        const Key at_l = a[l], at_r = a[r];
        const bool unused = at_l == 0;
        a[l] = unused ? at_r : at_l;
        a[r] = unused ? at_l : at_r;
        r -= unused;
        ++l;
        if (unused && l >= r) break;
      }
      // Every key after r is now unused: the first part holds all the used
      // ones (the key the parts may share among them) and the second part is
      // in order as it is, that shared key, sorted in the first part, first.
      if (left < r - 1) {
        right = r;
        low = 0;
        continue;
      }
      if (left < r) sort_two(a, left, r);
      return;
    }
    if (list) {
      // The first partition of a table: its right scan passes over the used
      // keys alone, in the list of them by place. Between l and r every key
      // is still where the list has it; below l every key would stop it (and
      // the left scan stops at r + 1 at the latest, which holds a key it
      // stops at, swapped there).
      const auto place = [list](int u) { return int(list[u] & kSymbolBits); };
      int u = used - 1;  // the list's last key at or below r
      do {
        while (l < right && a[l] > wider) ++l;
        while (u >= 0 && place(u) >= l && list[u] < narrower) --u;
        r = u >= 0 && place(u) >= l ? place(u) : std::max(l - 1, left);
        if (l <= r) {
          u -= u >= 0 && place(u) == r;
          std::swap(a[l++], a[r--]);
        }
      } while (l < r);
    } else {
      do {
        while (l < right && a[l] > wider) ++l;
        while (r - 3 > left && unused4(a + r - 3)) r -= 4;
        while (r > left && a[r] < narrower) --r;
        if (l <= r) std::swap(a[l++], a[r--]);
      } while (l < r);
    }
    // Below l everything is at least the pivot, above r at most; when the
    // two meet, the element between was not looked at and belongs to both.
    unsigned left_low = pivot, right_high = pivot;
    if (l == r) {
      const unsigned middle = width_of(a[l]);
      left_low = std::min(left_low, middle);
      right_high = std::max(right_high, middle);
    }
    // Every key before l was passed as wider than the pivot or swapped in as
    // at least as wide: a used one. The first part's count may take the key
    // the parts share for one, which costs time at most.
    const int left_used = r - left + 1;
    used -= l - left;
    if (left < r) {
      if (left < r - 1) {
        sort_by_width(a, left, r, left_low, high, left_used);
      } else {
        sort_two(a, left, r);
      }
    }
    if (right <= l) return;
    if (l < right - 1) {
      left = l;  // the second part iteratively: bounded recursion depth on one side
      high = right_high;
      continue;
    }
    sort_two(a, l, right);
    return;
  }
}

}  // namespace

// The longest run of one width a width table sends in one symbol, and the
// keys reading widths stores for each run, whatever its length: whole
// stores of four, where a loop as long as the run costs a mispredicted exit.
constexpr unsigned kLongestRun = kShortestZeroRun + (1u << kZeroRunBits) - 1;
constexpr unsigned kRunStore = (kLongestRun + 3) / 4 * 4;

// A width table as keys, with what sorting and building it take.
struct HuffmanTable::Keyed {
  Key keys[kMaxSymbols + kRunStore];  // room for the last symbol's run store
  Key listed[kMaxSymbols + kRunStore];  // the used keys by symbol, with room as in keys
  unsigned count = 0, used = 0, low = 0, high = 0;

  Keyed(const uint8_t* widths, unsigned num_symbols) : count(num_symbols), low(~0u) {
    for (unsigned s = 0; s < num_symbols; ++s) {
      keys[s] = key_of(widths[s], s);
      listed[used] = keys[s];
      used += widths[s] != 0;
      low = std::min<unsigned>(low, widths[s]);
      high = std::max<unsigned>(high, widths[s]);
    }
  }
  Keyed() = default;

  // The used symbols' keys, first to last, in the order they get their codes
  // (shortest first).
  void sort() {
    if (count > 1) sort_by_width(keys, 0, int(count) - 1, low, high, int(used), listed);
    std::reverse(keys, keys + used);
  }
};

unsigned code_order(const uint8_t* widths, unsigned num_symbols, uint16_t* order) {
  HuffmanTable::Keyed keyed(widths, num_symbols);
  keyed.sort();
  for (unsigned i = 0; i < keyed.used; ++i) order[i] = keyed.keys[i] & kSymbolBits;
  return keyed.used;
}

// Spans of codes are long where codes are short: whole 8-byte stores of
// four entries fill them. Returns the entries not stored (count % 4).
namespace {
uint32_t store_fours(uint16_t* at, uint32_t count, uint16_t entry) {
  const uint64_t four = entry * 0x0001000100010001ull;
  for (; count >= 4; count -= 4, at += 4) std::memcpy(at, &four, sizeof four);
  return count;
}
}  // namespace

void HuffmanTable::fill(uint32_t from, uint32_t count, uint16_t entry) {
  const uint32_t rest = store_fours(&table_[from], count, entry);
  for (uint32_t k = from + count - rest; k < from + count; ++k) table_[k] = entry;
}

Status HuffmanTable::build(const uint8_t* widths, unsigned num_symbols, unsigned max_width) {
  Keyed keyed(widths, num_symbols);
  return build(keyed, max_width);
}

Status HuffmanTable::build(Keyed& keyed, unsigned max_width) {
  const unsigned longest = keyed.high, used = keyed.used;
  if (longest > max_width) return kCorrupt;
  keyed.sort();
  const Key* keys = keyed.keys;
  if (used < 2) {
    // A code with one symbol (or none) still spends one bit: symbol 0 is sent.
    table_bits_ = 1;
    table_[0] = uint16_t((used ? keys[0] & kSymbolBits : 0) << kSymbolShift | 1);
    table_[1] = uint16_t(kHole << kSymbolShift);
    return kOk;
  }
  // The table is as wide as the longest code: a small entry's codes are short.
  table_bits_ = longest;
  const uint32_t size = 1u << longest;
  uint32_t next = 0;
  // Codes come shortest first: each span is a power of two no longer than
  // the ones before, so it starts at a multiple of itself, and one of four
  // or more entries is whole 8-byte stores.
  for (unsigned i = 0; i < used; ++i) {
    const unsigned width = width_of(keys[i]);
    const uint32_t span = size >> width;
    if (next + span > size) return kCorrupt;
    const uint16_t entry = uint16_t((keys[i] & kSymbolBits) << kSymbolShift | width);
    if (span >= 4) {
      store_fours(&table_[next], span, entry);
    } else {
      // One entry or two.
      table_[next] = entry;
      table_[next + span - 1] = entry;
    }
    next += span;
  }
  // Holes consume nothing; the decoder treats them as damage.
  fill(next, size - next, uint16_t(kHole << kSymbolShift));
  return kOk;
}

namespace {

// The body of HuffmanTable::read, always inlined there: `bits` and the
// counts stay locals, which no store of the keys can reach (the compiler
// takes those stores for ones that may be to any object, and would store
// and reread what they could touch).
[[gnu::always_inline]] inline Status read_width_keys(LocalBits& bits, unsigned num_symbols, HuffmanTable::Keyed& keyed,
                                                     HuffmanTable::WidthCodes& codes) {
  unsigned last = bits.read(kHighestSymbolBits);
  if (last >= num_symbols) last = num_symbols - 1;
  const unsigned lower = bits.read(kLowerWidthBits);
  const unsigned upper = bits.read(kUpperWidthBits);

  uint8_t width_widths[16];
  for (unsigned i = 0; i <= upper; ++i) width_widths[i] = uint8_t(bits.read(kWidthWidthBits));
  HuffmanTable scratch;
  HuffmanTable::Lookup width_code = scratch.lookup();
  if (Status status = codes.find(width_widths, upper + 1, scratch, width_code); status != kOk) return status;

  // Only the widths sent take part in the sort: the pivots depend on it.
  keyed.count = last + 1;
  // Each symbol below UPPER is added to the width before it, modulo UPPER
  // (both terms are below it, so one subtraction does); a run repeats the
  // width before. LOWER is then added to every nonzero width.
  unsigned previous = 0;
  // The width now, counted into the table's range and its used symbols.
  unsigned low = ~0u, high = 0, used = 0;
  const auto take = [&](unsigned symbols) {
    // Without branches: whether a width is 0 follows no pattern.
    const unsigned nonzero = 0u - (previous != 0);
    const unsigned width = (previous + lower) & nonzero;
    low = std::min(low, width);
    high = std::max(high, width);
    used += symbols & nonzero;
    return width;
  };
  for (unsigned i = 0; i <= last;) {
    bits.ensure(kWidthCodeWidth);
    const unsigned s = width_code.decode_ready(bits);
    if (s < upper) {
      previous += s;
      if (previous >= upper) previous -= upper;
      // Listed after the used keys so far: an unused one is overwritten by
      // the next.
      const unsigned listed_at = used;
      keyed.keys[i] = keyed.listed[listed_at] = key_of(take(1), i);
      ++i;
      continue;
    }
    if (HuffmanTable::is_hole(s)) return kCorrupt;
    const unsigned run = std::min(bits.read(kZeroRunBits) + kShortestZeroRun, last + 1 - i);
    const unsigned listed_at = used;
    const unsigned width = take(run);
    // The longest run's keys, four a store, whatever the run: the symbols
    // after it overwrite the rest. A run's keys count up by one, zeros stay
    // zeros.
    constexpr uint64_t kLanes = 0x0001000100010001u, kCounting = 0x0003000200010000u;
    uint64_t four = width ? key_of(width, i) * kLanes + kCounting : 0;
    const uint64_t next_four = width ? 4 * kLanes : 0;
    for (unsigned k = 0; k < kRunStore; k += 4, four += next_four) {
      std::memcpy(keyed.keys + i + k, &four, sizeof four);
      if (width) std::memcpy(keyed.listed + listed_at + k, &four, sizeof four);
    }
    i += run;
  }
  keyed.low = low;
  keyed.high = high;
  keyed.used = used;
  return bits.failed() ? bits.status() : kOk;
}

}  // namespace

Status HuffmanTable::WidthCodes::find(const uint8_t* widths, unsigned count, HuffmanTable& scratch, Lookup& code) {
  uint64_t key = count;
  for (unsigned i = 0; i < count; ++i) key = key << kWidthWidthBits | widths[i];
  Slot& slot = slots_[(key * 0x9E3779B97F4A7C15u) >> 58];
  if (slot.widths != key) {
    if (Status status = scratch.build(widths, count, kWidthCodeWidth); status != kOk) return status;
    if (scratch.table_bits_ > kStoredBits) {
      code = scratch.lookup();
      return kOk;
    }
    slot.widths = key;
    slot.bits = scratch.table_bits_;
    std::memcpy(slot.entries, scratch.table_, sizeof(uint16_t) << slot.bits);
  }
  code = Lookup(slot.entries, kBufferBits - slot.bits);
  return kOk;
}

Status HuffmanTable::read(BitReader& reader, unsigned num_symbols, unsigned max_width, WidthCodes& codes) {
  Keyed keyed;
  Status status;
  {
    // The reader's state in locals while the widths are read.
    LocalBits bits(reader);
    status = read_width_keys(bits, num_symbols, keyed, codes);
    bits.sync();
  }
  return status == kOk ? build(keyed, max_width) : status;
}

}  // namespace ace
