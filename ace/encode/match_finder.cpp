#include "ace/encode/match_finder.h"

#include <algorithm>

namespace ace {

MatchFinder::MatchFinder(const uint8_t* data, size_t capacity, size_t window, unsigned max_length, unsigned depth)
    : data_(data), window_(window), max_length_(max_length), depth_(depth),
      head3_(size_t(1) << kHashBits, kNone), head2_(size_t(1) << 16, kNone), tree_(2 * capacity, kNone) {}

uint32_t MatchFinder::hash3(size_t pos) const {
  const uint32_t v = data_[pos] | data_[pos + 1] << 8 | data_[pos + 2] << 16;
  return (v * 2654435761u) >> (32 - kHashBits);
}

void MatchFinder::slide(size_t shift) {
  auto moved = [shift](uint32_t p) { return p == kNone || p < shift ? kNone : uint32_t(p - shift); };
  std::transform(head3_.begin(), head3_.end(), head3_.begin(), moved);
  std::transform(head2_.begin(), head2_.end(), head2_.begin(), moved);
  const auto kept = tree_.begin() + std::ptrdiff_t(2 * shift);
  std::transform(kept, tree_.end(), tree_.begin(), moved);
  std::fill(tree_.end() - std::ptrdiff_t(2 * shift), tree_.end(), kNone);
  filed_ = filed_ > shift ? filed_ - shift : 0;
}

void MatchFinder::visit(size_t pos, size_t end, std::vector<Match>* out) {
  while (filed_ < pos && filed_ + max_length_ <= end) insert(filed_++, nullptr);
  if (filed_ == pos && pos + max_length_ <= end) {
    insert(pos, out);
    ++filed_;
  } else if (out && end > pos) {
    search(pos, std::min<size_t>(max_length_, end - pos), *out);
  }
}

void MatchFinder::insert(size_t pos, std::vector<Match>* out) {
  const size_t limit = max_length_;
  const uint8_t* cur = data_ + pos;
  uint32_t best = 1;

  // Two-byte matches pay only close by; the tree below finds the longer ones.
  const uint32_t pair = cur[0] | cur[1] << 8;
  const uint32_t near = head2_[pair];
  head2_[pair] = uint32_t(pos);
  if (out && near != kNone && pos - near <= 256) {
    best = 2;
    out->push_back({2, uint32_t(pos - near)});
  }

  const uint32_t hash = hash3(pos);
  uint32_t candidate = head3_[hash];
  head3_[hash] = uint32_t(pos);
  uint32_t* smaller = &tree_[2 * pos];      // where the next smaller node hangs
  uint32_t* larger = &tree_[2 * pos + 1];  // where the next larger node hangs
  size_t smaller_length = 0, larger_length = 0;
  for (unsigned steps = depth_; candidate != kNone && pos - candidate <= window_ && steps; --steps) {
    const uint8_t* match = data_ + candidate;
    const size_t length = match_length(match, cur, std::min(smaller_length, larger_length), limit);
    uint32_t* children = &tree_[2 * size_t(candidate)];
    if (length > best) {
      best = uint32_t(length);
      if (out) out->push_back({best, uint32_t(pos - candidate)});
    }
    if (length == limit) {  // the same bytes as far as the tree looks: the new node takes the old one's place
      *smaller = children[0];
      *larger = children[1];
      return;
    }
    if (match[length] < cur[length]) {
      *smaller = candidate;
      smaller = &children[1];
      smaller_length = length;
      candidate = *smaller;
    } else {
      *larger = candidate;
      larger = &children[0];
      larger_length = length;
      candidate = *larger;
    }
  }
  *smaller = kNone;
  *larger = kNone;
}

void MatchFinder::search(size_t pos, size_t limit, std::vector<Match>& out) const {
  if (limit < 2) return;
  const uint8_t* cur = data_ + pos;
  uint32_t best = 1;
  const uint32_t near = head2_[cur[0] | cur[1] << 8];
  if (near != kNone && pos - near <= 256) {
    best = 2;
    out.push_back({2, uint32_t(pos - near)});
  }
  if (limit < 3) return;

  // The walk a filing would take, without relinking: the bounds still share
  // what they share with `pos`, so the same bytes may be skipped.
  uint32_t candidate = head3_[hash3(pos)];
  size_t smaller_length = 0, larger_length = 0;
  for (unsigned steps = depth_; candidate != kNone && pos - candidate <= window_ && steps; --steps) {
    const uint8_t* match = data_ + candidate;
    const size_t length = match_length(match, cur, std::min(smaller_length, larger_length), limit);
    if (length > best) {
      best = uint32_t(length);
      out.push_back({best, uint32_t(pos - candidate)});
    }
    if (length == limit) return;  // what comes after is not known: neither side can be chosen
    const uint32_t* children = &tree_[2 * size_t(candidate)];
    if (match[length] < cur[length]) {
      smaller_length = length;
      candidate = children[1];
    } else {
      larger_length = length;
      candidate = children[0];
    }
  }
}

}  // namespace ace
