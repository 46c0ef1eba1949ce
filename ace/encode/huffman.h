// Huffman codes for the ACE writer: length-limited code widths from symbol
// frequencies, ACE's own assignment of codes to widths, and the compact width
// tables that lead each block.
#pragma once

#include <cstdint>
#include <vector>

#include "ace/encode/bit_writer.h"

namespace ace {

// Code widths for `freqs`, none above `max_width`; unused symbols get 0. When
// fewer than two symbols are used, the one used (or symbol 0) gets width 1, as
// the reader assumes.
std::vector<uint8_t> code_widths(const std::vector<uint32_t>& freqs, unsigned max_width);

// ACE's codes for the widths: symbols sorted by width, the shortest first,
// take consecutive code values (in the reader's lookup table of
// 1 << maxWidth entries each takes 1 << (maxWidth - width) entries), ties in
// the order of the reader's own sort. That order depends on how many widths
// the reader sorts: `sorted`, the first ones of `widths`.
std::vector<uint32_t> code_values(const std::vector<uint8_t>& widths, unsigned max_width, size_t sorted);

// How many widths a width table sends: up to the highest nonzero one, at least one.
size_t sent_widths(const std::vector<uint8_t>& widths);

struct HuffmanCode {
  std::vector<uint8_t> widths;
  std::vector<uint32_t> codes;

  HuffmanCode() = default;
  // The reader sorts the widths of a width table up to the highest one sent,
  // but all widths of the code that sends widths (`sorts_all`).
  HuffmanCode(const std::vector<uint32_t>& freqs, unsigned max_width, bool sorts_all = false);
  void put(BitWriter& out, unsigned symbol) const { out.write(codes[symbol], widths[symbol]); }
};

// Writes a width table as the reader reads it: the highest used symbol (9
// bits), the lower width (4), the upper width (4), the widths of the width
// code (3 bits each), then the widths as delta-coded symbols with zero runs.
void write_widths(BitWriter& out, const std::vector<uint8_t>& widths);

}  // namespace ace
