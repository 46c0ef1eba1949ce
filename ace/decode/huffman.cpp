#include "ace/decode/huffman.h"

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

// The partitions of the sort below, each in two forms: dense, which looks at
// every key, and sparse, for ranges where unused keys are most (a small
// entry's tables have a few dozen used symbols among hundreds), in time that
// goes with the number of used keys. A sparse range comes with `places`, its
// used keys' places in ascending order; between l and r every key is still
// where `places` has it. Each form moves the keys in `a` as the other does.

// The partition around an unused pivot (width 0): the left scan stops at
// every unused key, the right one anywhere. Returns r as it leaves it; every
// key after r is then unused. Both walked one key a step, each unused key
// swapped with the one at r: that spares the scan loop whose exit, at the
// first unused key after used ones, is mispredicted. A used key's step past
// r ends the walk at r + 1, where the scan would stop too: an unused key was
// swapped there.
int walk_unused(Key* a, int left, int right) {
  int l = left, r = right;
  while (l <= r) {
    const Key at_l = a[l], at_r = a[r];
    const bool unused = at_l == 0;
    a[l] = unused ? at_r : at_l;
    a[r] = unused ? at_l : at_r;
    r -= unused;
    ++l;
    if (unused && l >= r) break;
  }
  return r;
}

// walk_unused over `count` places; `spare` gets the places of the part
// before r. The k-th unused key from the left, z(k), trades places with the
// key k places from the right end, and the walk goes on while z(k) + 1 <
// right - k - 1. With j used keys before it, z(k) = left + k + j: the walk
// stops in the first run of unused keys whose last one reaches that bound,
// or when they run out.
int walk_unused(Key* a, int left, int right, const uint16_t* places, int count, uint16_t* spare) {
  int swaps = right - left + 1 - count;
  for (int j = 0; j <= count; ++j) {
    const int first = j == 0 ? left : places[j - 1] + 1, last = j == count ? right : places[j] - 1;
    if (first > last || left + 2 * (last - left - j) + j < right - 2) continue;
    const int need = right - 2 - left - j;
    const int k = std::max(first - left - j, need <= 0 ? 0 : (need + 1) / 2);
    swaps = left + k + j + k <= right ? k + 1 : k;
    break;
  }
  const int r = right - swaps;
  // The used keys after r trade places with unused ones, the one at q with
  // z(right - q); the part's list merges the keys that stay and those that
  // arrive.
  int stay = count;
  while (stay > 0 && places[stay - 1] > r) --stay;
  int merged = 0, before = 0;
  for (int t = count - 1; t >= stay; --t) {
    const int q = places[t], k = right - q;
    while (before < stay && places[before] <= left + k + before) spare[merged++] = places[before++];
    const int z = left + k + before;
    a[z] = a[q];
    a[q] = 0;
    spare[merged++] = uint16_t(z);
  }
  while (before < stay) spare[merged++] = places[before++];
  return r;
}

// The partition around a used pivot: l and r as it leaves them.
void partition(Key* a, int left, int right, unsigned pivot, int& l, int& r) {
  const Key wider = Key(pivot << kKeyShift | kSymbolBits), narrower = Key(pivot << kKeyShift);
  do {
    while (l < right && a[l] > wider) ++l;
    while (r - 3 > left && unused4(a + r - 3)) r -= 4;
    while (r > left && a[r] < narrower) --r;
    if (l <= r) std::swap(a[l++], a[r--]);
  } while (l < r);
}

// partition over `count` places: the left scan passes the used keys wider
// than the pivot and stops at the first other place, the right scan skips
// to the next used place. `spare` gets the used places from l on, as the
// right scan meets them (descending): those it passes, those swapped to its
// stops, and the middle key. Returns their number.
int partition(Key* a, int left, unsigned pivot, int& l, int& r, const uint16_t* places, int count, uint16_t* spare) {
  int first = 0, last = count - 1;  // places[first] is the first at or after l, places[last] the last at or before r
  int listed = 0;
  do {
    while (l <= r && first < count && places[first] == l && width_of(a[l]) > pivot) {
      ++l;
      ++first;
    }
    while (last >= 0 && places[last] >= l && width_of(a[places[last]]) < pivot) spare[listed++] = places[last--];
    r = last >= 0 && places[last] >= l ? places[last] : std::max(l - 1, left);
    if (l <= r) {
      const bool l_used = first < count && places[first] == l;
      std::swap(a[l], a[r]);
      if (l_used) ++first;
      if (last >= 0 && places[last] == r) --last;
      if (l_used && l != r) spare[listed++] = uint16_t(r);
      ++l;
      --r;
    }
  } while (l < r);
  if (l == r && a[l] != 0) spare[listed++] = uint16_t(l);
  return listed;
}

// Orders symbols by width, longest first. Codes are handed out in the order
// this particular sort leaves equal widths in (a quicksort with the last
// element as pivot, not a stable order), so it must be exactly this one.
// The widths in a[left..right] lie within low..high, and `used` of its keys,
// or one fewer, are used symbols': where the range is all one width, or holds
// one used key or none, its order is known without comparing. kSparse: the
// partitions are the sparse ones, with `places` (exactly `used` of them, and
// `spare` with room for one more), until used keys are half the range.
template <bool kSparse>
void sort_by_width(Key* a, int left, int right, unsigned low, unsigned high, int used, uint16_t* places = nullptr,
                   uint16_t* spare = nullptr) {
  for (;;) {
    if (used < 2) {
      if (used == 1 && kSparse) std::swap(a[left], a[places[0]]);
      else if (used == 1) move_single_first(a, left, right);
      return;
    }
    if (low == high) {
      sort_equal_widths(a, left, right);
      return;
    }
    if (kSparse && 2 * used >= right - left + 1) {
      sort_by_width<false>(a, left, right, low, high, used);
      return;
    }
    int l = left, r = right;
    const unsigned pivot = width_of(a[right]);
    if (pivot == 0) {
      if constexpr (kSparse) {
        r = walk_unused(a, left, right, places, used, spare);
        std::swap(places, spare);
      } else {
        r = walk_unused(a, left, right);
      }
      // The first part holds all the used keys (the key the parts may share
      // among them) and the second part is in order as it is, that shared
      // key, sorted in the first part, first.
      if (left < r - 1) {
        right = r;
        low = 0;
        continue;
      }
      if (left < r) sort_two(a, left, r);
      return;
    }
    int right_used;
    if constexpr (kSparse) {
      right_used = partition(a, left, pivot, l, r, places, used, spare);
      std::reverse(spare, spare + right_used);
      std::swap(places, spare);
    } else {
      partition(a, left, right, pivot, l, r);
      right_used = used - (l - left);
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
    if (left < r) {
      if (left < r - 1) {
        sort_by_width<false>(a, left, r, left_low, high, r - left + 1);
      } else {
        sort_two(a, left, r);
      }
    }
    if (right <= l) return;
    used = right_used;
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
  uint16_t places[kMaxSymbols + kRunStore];  // the used keys' places (their symbols), ascending, with room as in keys
  unsigned count = 0, used = 0, low = 0, high = 0;

  Keyed(const uint8_t* widths, unsigned num_symbols) : count(num_symbols), low(~0u) {
    for (unsigned s = 0; s < num_symbols; ++s) {
      keys[s] = key_of(widths[s], s);
      places[used] = uint16_t(s);
      used += widths[s] != 0;
      low = std::min<unsigned>(low, widths[s]);
      high = std::max<unsigned>(high, widths[s]);
    }
  }
  Keyed() = default;

  // The used symbols' keys, first to last, in the order they get their codes
  // (shortest first).
  void sort() {
    if (count > 1) {
      uint16_t spare[kMaxSymbols + 1];
      sort_by_width<true>(keys, 0, int(count) - 1, low, high, int(used), places, spare);
    }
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
      keyed.keys[i] = key_of(take(1), i);
      keyed.places[listed_at] = uint16_t(i);
      ++i;
      continue;
    }
    if (HuffmanTable::is_hole(s)) return kCorrupt;
    const unsigned run = std::min(bits.read(kZeroRunBits) + kShortestZeroRun, last + 1 - i);
    const unsigned listed_at = used;
    const unsigned width = take(run);
    // The longest run's keys, four a store, whatever the run: the symbols
    // after it overwrite the rest. A run's keys and places count up by one,
    // zeros stay zeros.
    constexpr uint64_t kLanes = 0x0001000100010001u, kCounting = 0x0003000200010000u;
    uint64_t four = width ? key_of(width, i) * kLanes + kCounting : 0;
    uint64_t four_places = i * kLanes + kCounting;
    const uint64_t next_four = width ? 4 * kLanes : 0;
    for (unsigned k = 0; k < kRunStore; k += 4, four += next_four, four_places += 4 * kLanes) {
      std::memcpy(keyed.keys + i + k, &four, sizeof four);
      if (width) std::memcpy(keyed.places + listed_at + k, &four_places, sizeof four_places);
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
