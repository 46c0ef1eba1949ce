// A binary-tree match finder over a sliding buffer: for each position in turn
// it lists the matches that reach back into the window, each longer than the
// one before, and files the position into the tree. Positions index the
// buffer; when its owner moves the bytes toward the front, slide() forgets what
// fell off, so the tree never grows past the buffer.
//
// The tree orders positions by the `max_length` bytes that follow them, and a
// search skips the bytes its bounds share with it: both hold only while every
// position was filed by comparing all of those bytes. A position whose bytes
// are not all known yet (the last ones of an entry, whose successor has not
// been read) is searched without being filed, and filed by the first later
// call whose `end` reaches past its `max_length` bytes.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

namespace ace {

struct Match {
  uint32_t length;
  uint32_t offset;  // how far back the match starts, 1 = the byte before
};

// How far `a` and `b` agree, counted on from `from` (where they are known to
// agree) up to `limit`; eight bytes at a time (little-endian).
inline size_t match_length(const uint8_t* a, const uint8_t* b, size_t from, size_t limit) {
  size_t n = from;
  for (; n + 8 <= limit; n += 8) {
    uint64_t x, y;
    std::memcpy(&x, a + n, 8);
    std::memcpy(&y, b + n, 8);
    if (x != y) return n + size_t(std::countr_zero(x ^ y) >> 3);
  }
  while (n < limit && a[n] == b[n]) ++n;
  return n;
}

class MatchFinder {
 public:
  // `data`: the buffer, `capacity` bytes; `window`: the largest offset;
  // `max_length`: matches are cut there; `depth`: tree nodes a search may visit.
  MatchFinder(const uint8_t* data, size_t capacity, size_t window, unsigned max_length, unsigned depth);

  // Appends the matches at `pos` to `out`; the bytes before `end` are known,
  // and no byte at or past it is compared. Positions must come in order,
  // each once, with `end` never going back.
  void find(size_t pos, size_t end, std::vector<Match>& out) { visit(pos, end, &out); }
  // Files `pos` into the tree (when its bytes are known) without listing its matches.
  void skip(size_t pos, size_t end) { visit(pos, end, nullptr); }
  // The buffer's bytes moved `shift` places toward its start.
  void slide(size_t shift);

 private:
  static constexpr uint32_t kNone = 0xFFFFFFFFu;
  static constexpr unsigned kHashBits = 16;

  void visit(size_t pos, size_t end, std::vector<Match>* out);
  // Files `pos`, whose `max_length_` bytes are all known, listing its matches when `out` is set.
  void insert(size_t pos, std::vector<Match>* out);
  // Lists the matches of `pos` up to `limit` bytes, leaving the tree as it is.
  void search(size_t pos, size_t limit, std::vector<Match>& out) const;
  uint32_t hash3(size_t pos) const;

  const uint8_t* data_;
  size_t window_;
  unsigned max_length_, depth_;
  size_t filed_ = 0;             // positions before this one are in the tree (or fell off)
  std::vector<uint32_t> head3_;  // newest position of each 3-byte hash
  std::vector<uint32_t> head2_;  // newest position of each byte pair, for the shortest matches
  std::vector<uint32_t> tree_;   // two children per position: smaller, larger
};

}  // namespace ace
