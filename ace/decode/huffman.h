// ACE's Huffman codes. A code is sent as the widths (bit lengths) of its
// symbols; codes are assigned from the widths in ACE's own order and decoded
// through one direct lookup table indexed by as many of the next bits as the
// longest code has.
#pragma once

#include <cstdint>

#include "ace/decode/bitreader.h"
#include "ace/format/lz_format.h"
#include "ace/format/status.h"

namespace ace {


// The order in which ACE hands out codes to the symbols of nonzero width:
// `order` gets them shortest first. Codes are then consecutive, left-aligned
// to the maximum width: the first symbol gets code 0, and each next one
// code (previous + 1) << (its width - previous width), as with canonical codes,
// except that equal widths are not in symbol order but in the order ACE's
// quicksort (by width, longest first, last element as pivot, the list then
// walked backwards) leaves them. An encoder must use this order. Returns the
// number of symbols placed.
unsigned code_order(const uint8_t* widths, unsigned num_symbols, uint16_t* order);

// The same order by its definition, as plainly written: the archiver's
// quicksort of (width, symbol) pairs partitions around the last width,
// longest first, sorts the left part recursively and the right one in turn;
// `order` gets the symbols of nonzero width from the sorted list's end.
// code_order() takes shortcuts (packed keys, ranges known to hold one width
// or one used symbol) and must give exactly this order. `num_symbols` is at
// most kMaxSymbols.
unsigned code_order_by_definition(const uint8_t* widths, unsigned num_symbols, uint16_t* order);

class HuffmanTable {
 public:
  struct Keyed;  // a width table in the form the builder sorts

  // Builds the table from `widths` (0 = unused symbol). kCorrupt when a width
  // exceeds max_width or the widths describe more codes than fit.
  Status build(const uint8_t* widths, unsigned num_symbols, unsigned max_width);

  // Reads one width table from the stream and builds the code from it:
  //   NUM_EL(9)  the highest symbol sent (clamped to num_symbols - 1)
  //   LOWER(4) UPPER(4)
  //   UPPER+1 widths of 3 bits: a code over 0..UPPER that sends the widths
  //   then symbols of that code until NUM_EL+1 widths are known: s < UPPER is
  //     a width, s == UPPER a run of READ(4)+4 zeros
  //   then each width is the sum of itself and the one before, modulo UPPER,
  //   and LOWER is added to every nonzero width.
  // `codes` keeps the width codes built, for the tables read after.
  class WidthCodes;
  Status read(BitReader& bits, unsigned num_symbols, unsigned max_width, WidthCodes& codes);

  template <typename Bits>
  unsigned decode(Bits& bits) const {
    const uint16_t entry = table_[bits.peek(table_bits_)];
    bits.skip(entry & kWidthMask);
    return entry >> kSymbolShift;
  }

  // The table as a decoding loop keeps it: its entries and the shift that
  // takes an index from the top of the bit buffer, in registers rather than
  // read through the table's object for every code.
  class Lookup {
   public:
    // decode() when the caller made at least kMaxCodeWidth bits ready
    // (LocalBits::ensure).
    template <typename Bits>
    unsigned decode_ready(Bits& bits) const {
      const unsigned entry = entries_[bits.peek_shifted(shift_)];
      bits.skip(entry & kWidthMask);
      return entry >> kSymbolShift;
    }
    // decode_ready that hands back the table's entry whole: the symbol is
    // taken from it only where it is needed, which spares a register where
    // they are few. Entries compare as their symbols do.
    template <typename Bits>
    unsigned decode_entry(Bits& bits) const {
      const unsigned entry = entries_[bits.peek_shifted(shift_)];
      bits.skip(entry & kWidthMask);
      return entry;
    }

   private:
    friend class HuffmanTable;
    Lookup(const uint16_t* entries, unsigned shift) : entries_(entries), shift_(shift) {}
    const uint16_t* entries_;
    unsigned shift_;
  };
  Lookup lookup() const { return Lookup(table_, kBufferBits - table_bits_); }

  static unsigned symbol_of_entry(unsigned entry) { return entry >> kSymbolShift; }
  static constexpr unsigned first_entry_of(unsigned symbol) { return symbol << kSymbolShift; }

  // True when the last decode hit a hole of an incomplete code.
  static bool is_hole(unsigned symbol) { return symbol == kHole; }

 private:
  // An entry is symbol << 6 | width: the width field is as wide as a 64-bit
  // shift count, so skipping it needs no masking of its own on common CPUs.
  static constexpr unsigned kSymbolShift = 6;
  static constexpr unsigned kWidthMask = (1u << kSymbolShift) - 1;
  Status build(Keyed& keyed, unsigned max_width);

  static constexpr unsigned kHole = 0x3FF;  // a table entry no code leads to
  static_assert(kMaxSymbols <= kHole, "symbols must fit beside the hole marker");
  void fill(uint32_t from, uint32_t count, uint16_t entry);

  unsigned table_bits_ = 1;  // the longest code's width
  uint16_t table_[1u << kMaxCodeWidth];  // build() fills the first 2^table_bits_
};

// The width codes of one kind of table, as recently built, found by the
// widths they were built from. Small entries' tables use few different ones,
// and building one takes about a sixth of the time of reading such a table.
class HuffmanTable::WidthCodes {
 public:
  // The code of `widths` (16 at most, each below 8): from the store, or
  // built in `scratch` (and stored where it is short enough).
  Status find(const uint8_t* widths, unsigned count, HuffmanTable& scratch, Lookup& code);

 private:
  static constexpr unsigned kStoredBits = 5;  // codes up to this long are stored (nearly all)
  struct Slot {
    uint64_t widths = ~uint64_t(0);  // their count, then 3 bits a width: 53 bits, never all ones
    unsigned bits = 0;
    uint16_t entries[1u << kStoredBits];
  };
  Slot slots_[64];
};

}  // namespace ace
