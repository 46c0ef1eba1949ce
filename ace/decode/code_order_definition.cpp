// The order ACE gives codes, by its definition (ace/decode/huffman.h): in a
// file of its own, so that only what checks code_order() against it links it.
#include <utility>

#include "ace/decode/huffman.h"

namespace ace {
namespace {

using WidthAndSymbol = std::pair<uint8_t, uint16_t>;

void quicksort_by_width(WidthAndSymbol* a, int left, int right) {
  int l = left, r = right;
  const uint8_t pivot = a[right].first;
  do {
    while (l < right && a[l].first > pivot) ++l;
    while (r > left && a[r].first < pivot) --r;
    if (l <= r) std::swap(a[l++], a[r--]);
  } while (l < r);
  if (left < r) {
    if (left < r - 1) quicksort_by_width(a, left, r);
    else if (a[left].first < a[r].first) std::swap(a[left], a[r]);
  }
  if (right <= l) return;
  if (l < right - 1) quicksort_by_width(a, l, right);
  else if (a[l].first < a[right].first) std::swap(a[l], a[right]);
}

}  // namespace

unsigned code_order_by_definition(const uint8_t* widths, unsigned num_symbols, uint16_t* order) {
  WidthAndSymbol list[kMaxSymbols];
  for (unsigned s = 0; s < num_symbols; ++s) list[s] = {widths[s], uint16_t(s)};
  if (num_symbols > 1) quicksort_by_width(list, 0, int(num_symbols) - 1);
  unsigned placed = 0;
  for (unsigned i = num_symbols; i-- > 0;)
    if (list[i].first) order[placed++] = list[i].second;
  return placed;
}

}  // namespace ace
