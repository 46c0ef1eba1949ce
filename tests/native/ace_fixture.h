// Small ACE archives built in memory for the tests and the fuzzers' seeds:
// stored entries, and packed streams from a plain encoder that sends literals,
// matches and mode switches with fixed-width codes.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "ace/format/crc32.h"
#include "ace/format/format.h"
#include "ace/format/headers.h"
#include "ace/decode/huffman.h"
#include "ace/decode/lz77.h"
#include "platform/little_endian.h"

namespace ace_fixture {

using Bytes = std::vector<uint8_t>;

inline void put16(Bytes& b, uint32_t v) { le::append16(b, v); }
inline void put32(Bytes& b, uint32_t v) { le::append32(b, v); }

// A header: HEAD_CRC, HEAD_SIZE and the given bytes.
inline Bytes header(const Bytes& body) {
  Bytes out;
  put16(out, ace::header_crc(body.data(), body.size()));
  put16(out, uint32_t(body.size()));
  out.insert(out.end(), body.begin(), body.end());
  return out;
}

inline Bytes main_header(uint16_t flags = ace::kMainSolid, uint8_t volume = 0) {
  Bytes b = {ace::kHeaderMain};
  put16(b, flags);
  b.insert(b.end(), ace::kSignature, ace::kSignature + sizeof ace::kSignature);
  b.insert(b.end(), {20, 20, 2, volume});
  put32(b, 0x5A6B2C31);  // a DOS time
  b.insert(b.end(), 8, 0);
  return header(b);
}

struct Entry {
  std::string name;
  Bytes data;               // the original bytes
  Bytes packed;             // what follows the header; the data itself when stored
  uint8_t method = ace::kMethodStored;
  uint16_t flags = ace::kFlagAddSize;
  uint32_t attributes = 0x20;
  uint16_t params = 0x000A;
  uint32_t crc = 0;         // 0: computed from data
  int64_t packed_size = -1; // PACK_SIZE as the header claims it; -1: packed's own size
};

inline Entry stored(std::string name, Bytes data) {
  Entry e;
  e.name = std::move(name);
  e.data = data;
  e.packed = std::move(data);
  return e;
}

inline Entry folder(std::string name) {
  Entry e;
  e.name = std::move(name);
  e.attributes = ace::kAttrDirectory;
  e.crc = 0xFFFFFFFF;
  return e;
}

inline Bytes file_header(const Entry& e) {
  Bytes b = {ace::kHeaderFile};
  put16(b, e.flags);
  put32(b, uint32_t(e.packed_size < 0 ? e.packed.size() : uint64_t(e.packed_size)));
  put32(b, uint32_t(e.data.size()));
  put32(b, 0x5A6B2C31);
  put32(b, e.attributes);
  put32(b, e.crc ? e.crc : ace::crc32(e.data.data(), e.data.size()));
  b.push_back(e.method);
  b.push_back(3);
  put16(b, e.params);
  put16(b, 0);
  put16(b, uint32_t(e.name.size()));
  b.insert(b.end(), e.name.begin(), e.name.end());
  return header(b);
}

// A header of a type no reader knows (after a file header's, a recovery
// record's), passed over by the data size it claims (ADDSIZE).
inline Bytes unknown_header(uint32_t data_size) {
  Bytes b = {0x55};
  put16(b, ace::kFlagAddSize);
  put32(b, data_size);
  return header(b);
}

inline Bytes archive(const std::vector<Entry>& entries, uint16_t main_flags = ace::kMainSolid, uint8_t volume = 0) {
  Bytes out = main_header(main_flags, volume);
  for (const Entry& e : entries) {
    Bytes h = file_header(e);
    out.insert(out.end(), h.begin(), h.end());
    out.insert(out.end(), e.packed.begin(), e.packed.end());
  }
  return out;
}

// Bits go into 32-bit little-endian words, most significant bit first.
class BitWriter {
 public:
  void put(uint32_t value, unsigned n) {
    for (unsigned i = n; i-- > 0;) {
      word_ = word_ << 1 | ((value >> i) & 1);
      if (++count_ == 32) flush_word();
    }
  }
  Bytes finish() {
    if (count_) {
      word_ <<= 32 - count_;
      flush_word();
    }
    return bytes_;
  }

 private:
  void flush_word() {
    put32(bytes_, word_);
    word_ = 0;
    count_ = 0;
  }
  Bytes bytes_;
  uint32_t word_ = 0;
  unsigned count_ = 0;
};

// A code with the given widths, its codes assigned in ACE's order.
struct Code {
  std::vector<uint8_t> widths;
  std::vector<uint32_t> codes;

  explicit Code(std::vector<uint8_t> w) : widths(std::move(w)), codes(widths.size()) {
    uint16_t order[ace::kMaxSymbols];
    const unsigned used = ace::code_order(widths.data(), unsigned(widths.size()), order);
    const unsigned max = 15;
    uint32_t next = 0;
    for (unsigned i = 0; i < used; ++i) {
      const unsigned w = widths[order[i]];
      codes[order[i]] = next >> (max - w);
      next += 1u << (max - w);
    }
  }
  void put(BitWriter& bits, unsigned symbol) const { bits.put(codes[symbol], widths[symbol]); }
};

// Sends widths (each 0..14) with LOWER = 0 and UPPER = 15: the width code
// gives all 16 of its symbols width 4, and each width goes as its difference
// to the one before, mod 15.
inline void put_widths(BitWriter& bits, const std::vector<uint8_t>& widths) {
  bits.put(uint32_t(widths.size() - 1), 9);
  bits.put(0, 4);
  bits.put(15, 4);
  for (int i = 0; i < 16; ++i) bits.put(4, 3);
  Code width_code(std::vector<uint8_t>(16, 4));
  unsigned before = 0;
  for (uint8_t w : widths) {
    width_code.put(bits, (w + 15 - before) % 15);
    before = w;
  }
}

// Writes one packed stream: blocks whose main code gives every symbol width 9
// and whose length code gives every length width 8.
class StreamWriter {
 public:
  explicit StreamWriter(bool blocked, unsigned symbols)
      : main_(std::vector<uint8_t>(blocked ? ace::kMainSymbolsV2 : ace::kMainSymbolsV1, 9)),
        lengths_(std::vector<uint8_t>(ace::kLengthSymbols, 8)) {
    put_widths(bits_, main_.widths);
    put_widths(bits_, lengths_.widths);
    bits_.put(symbols, ace::kSymbolCountBits);
  }
  // Ends the block: the same tables again, then `symbols` more symbols.
  void next_block(unsigned symbols) {
    put_widths(bits_, main_.widths);
    put_widths(bits_, lengths_.widths);
    bits_.put(symbols, ace::kSymbolCountBits);
  }
  void literal(uint8_t byte) { main_.put(bits_, byte); }
  void literals(const Bytes& data) {
    for (uint8_t b : data) literal(b);
  }
  // A match at a new distance (bytes back - 1) of `length` (3..257) bytes.
  void match(uint32_t distance, unsigned length) {
    unsigned b = 0;
    while ((distance >> b) > 1) ++b;  // distance < 2 needs no extra bits
    b = distance < 2 ? distance : b + 1;
    main_.put(bits_, ace::kLiteralSymbols + ace::kHistorySymbols + b);
    if (b >= 2) bits_.put(distance - (1u << (b - 1)), b - 1);
    const unsigned extra = 2 + (distance > 255) + (distance > 8191);
    lengths_.put(bits_, length - extra);
  }
  // A match at the k-th most recent distance (k = 0..3).
  void repeat(unsigned k, unsigned length) {
    main_.put(bits_, ace::kLiteralSymbols + k);
    lengths_.put(bits_, length - (k > 1 ? 3 : 2));
  }
  // Switches the mode; `params` are (value, bits) pairs that follow the mode byte.
  void mode(unsigned m, std::vector<std::pair<uint32_t, unsigned>> params = {}) {
    main_.put(bits_, ace::kModeSymbol);
    bits_.put(m, 8);
    for (auto [v, n] : params) bits_.put(v, n);
  }
  BitWriter& bits() { return bits_; }
  Bytes finish() { return bits_.finish(); }

 private:
  BitWriter bits_;
  Code main_;
  Code lengths_;
};

inline Entry packed(std::string name, Bytes data, Bytes stream, uint8_t method, bool solid = false) {
  Entry e;
  e.name = std::move(name);
  e.data = std::move(data);
  e.packed = std::move(stream);
  e.method = method;
  if (solid) e.flags |= ace::kFileSolid;
  return e;
}

// Entries that fail for one cause each: a password, a compression type not
// known, a wrong CRC, a switch to `mode` (with its parameters) first thing.
inline Entry encrypted(std::string name) {
  Entry e = stored(std::move(name), {'s'});
  e.flags |= ace::kFilePassword;
  return e;
}
inline Entry unknown_method(std::string name) {
  Entry e = stored(std::move(name), {'f'});
  e.method = 7;
  return e;
}
inline Entry wrong_crc(std::string name, Bytes data = {'x'}) {
  Entry e = stored(std::move(name), std::move(data));
  e.crc = 0x12345678;
  return e;
}
inline Entry switching_to(std::string name, unsigned mode, std::vector<std::pair<uint32_t, unsigned>> params = {}) {
  StreamWriter w(true, 3);
  w.mode(mode, std::move(params));
  w.literals({'a', 'b'});
  return packed(std::move(name), {'a', 'b'}, w.finish(), ace::kMethodBlocked);
}
// An archive whose one entry's data is cut short.
inline Bytes cut_archive() {
  Bytes cut = archive({stored("whole.txt", Bytes(100, 'w'))});
  cut.resize(cut.size() - 10);
  return cut;
}

}  // namespace ace_fixture
