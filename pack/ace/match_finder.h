// A binary-tree match finder over one buffer: for each position in turn it
// lists the matches that reach back into the window, each longer than the one
// before, and files the position into the tree.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace pack {

struct Match {
  uint32_t length;
  uint32_t offset;  // how far back the match starts, 1 = the byte before
};

class MatchFinder {
 public:
  // `window`: the largest offset; `maxLength`: matches are cut there;
  // `depth`: how many tree nodes a search may visit.
  MatchFinder(const uint8_t* data, size_t size, size_t window, unsigned maxLength, unsigned depth);

  // Appends the matches at `pos` to `out`; positions must come in order, each once.
  void Find(size_t pos, std::vector<Match>& out) { Visit(pos, &out); }
  // Files `pos` into the tree without listing its matches.
  void Skip(size_t pos) { Visit(pos, nullptr); }

 private:
  static constexpr uint32_t kNone = 0xFFFFFFFFu;
  static constexpr unsigned kHashBits = 16;

  void Visit(size_t pos, std::vector<Match>* out);
  uint32_t Hash3(size_t pos) const;

  const uint8_t* data_;
  size_t size_, window_;
  unsigned maxLength_, depth_;
  std::vector<uint32_t> head3_;  // newest position of each 3-byte hash
  std::vector<uint32_t> head2_;  // newest position of each byte pair, for the shortest matches
  std::vector<uint32_t> tree_;   // two children per position: smaller, larger
};

}  // namespace pack
