#include "ace/encode/match_finder.h"

#include <algorithm>

namespace pack {

MatchFinder::MatchFinder(const uint8_t* data, size_t capacity, size_t window, unsigned maxLength, unsigned depth)
    : data_(data), window_(window), maxLength_(maxLength), depth_(depth),
      head3_(size_t(1) << kHashBits, kNone), head2_(size_t(1) << 16, kNone), tree_(2 * capacity, kNone) {}

uint32_t MatchFinder::Hash3(size_t pos) const {
  const uint32_t v = data_[pos] | data_[pos + 1] << 8 | data_[pos + 2] << 16;
  return (v * 2654435761u) >> (32 - kHashBits);
}

void MatchFinder::Slide(size_t shift) {
  auto moved = [shift](uint32_t p) { return p == kNone || p < shift ? kNone : uint32_t(p - shift); };
  std::transform(head3_.begin(), head3_.end(), head3_.begin(), moved);
  std::transform(head2_.begin(), head2_.end(), head2_.begin(), moved);
  const auto kept = tree_.begin() + std::ptrdiff_t(2 * shift);
  std::transform(kept, tree_.end(), tree_.begin(), moved);
  std::fill(tree_.end() - std::ptrdiff_t(2 * shift), tree_.end(), kNone);
  filed_ = filed_ > shift ? filed_ - shift : 0;
}

void MatchFinder::Visit(size_t pos, size_t end, std::vector<Match>* out) {
  while (filed_ < pos && filed_ + maxLength_ <= end) File(filed_++, nullptr);
  if (filed_ == pos && pos + maxLength_ <= end) {
    File(pos, out);
    ++filed_;
  } else if (out && end > pos) {
    Search(pos, std::min<size_t>(maxLength_, end - pos), *out);
  }
}

void MatchFinder::File(size_t pos, std::vector<Match>* out) {
  const size_t limit = maxLength_;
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

  const uint32_t hash = Hash3(pos);
  uint32_t candidate = head3_[hash];
  head3_[hash] = uint32_t(pos);
  uint32_t* smaller = &tree_[2 * pos];      // where the next smaller node hangs
  uint32_t* larger = &tree_[2 * pos + 1];  // where the next larger node hangs
  size_t smallerLength = 0, largerLength = 0;
  for (unsigned steps = depth_; candidate != kNone && pos - candidate <= window_ && steps; --steps) {
    const uint8_t* match = data_ + candidate;
    const size_t length = MatchLength(match, cur, std::min(smallerLength, largerLength), limit);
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
      smallerLength = length;
      candidate = *smaller;
    } else {
      *larger = candidate;
      larger = &children[0];
      largerLength = length;
      candidate = *larger;
    }
  }
  *smaller = kNone;
  *larger = kNone;
}

void MatchFinder::Search(size_t pos, size_t limit, std::vector<Match>& out) const {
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
  uint32_t candidate = head3_[Hash3(pos)];
  size_t smallerLength = 0, largerLength = 0;
  for (unsigned steps = depth_; candidate != kNone && pos - candidate <= window_ && steps; --steps) {
    const uint8_t* match = data_ + candidate;
    const size_t length = MatchLength(match, cur, std::min(smallerLength, largerLength), limit);
    if (length > best) {
      best = uint32_t(length);
      out.push_back({best, uint32_t(pos - candidate)});
    }
    if (length == limit) return;  // what comes after is not known: neither side can be chosen
    const uint32_t* children = &tree_[2 * size_t(candidate)];
    if (match[length] < cur[length]) {
      smallerLength = length;
      candidate = children[1];
    } else {
      largerLength = length;
      candidate = children[0];
    }
  }
}

}  // namespace pack
