#include "ace/encode/huffman.h"

#include <algorithm>
#include <queue>

#include "ace/decode/huffman.h"

namespace ace {
namespace {

constexpr unsigned kWidthCodeMaxWidth = kWidthCodeWidth;
constexpr unsigned kMaxUpperWidth = (1u << kUpperWidthBits) - 1;
constexpr unsigned kRunBits = kZeroRunBits;
constexpr unsigned kShortestRun = kShortestZeroRun, kLongestRun = kShortestRun + (1u << kRunBits) - 1;

// Plain Huffman code lengths (unlimited) of the used symbols.
std::vector<uint8_t> huffman_lengths(const std::vector<uint32_t>& freqs) {
  struct Node {
    uint64_t weight;
    int parent;
  };
  std::vector<Node> nodes;
  using Entry = std::pair<uint64_t, int>;  // weight, node; ties broken by node number
  std::priority_queue<Entry, std::vector<Entry>, std::greater<>> queue;
  std::vector<int> leaf_of(freqs.size(), -1);
  for (size_t s = 0; s < freqs.size(); ++s) {
    if (!freqs[s]) continue;
    leaf_of[s] = int(nodes.size());
    queue.push({freqs[s], int(nodes.size())});
    nodes.push_back({freqs[s], -1});
  }
  while (queue.size() > 1) {
    const Entry a = queue.top();
    queue.pop();
    const Entry b = queue.top();
    queue.pop();
    const int parent = int(nodes.size());
    nodes.push_back({a.first + b.first, -1});
    nodes[size_t(a.second)].parent = nodes[size_t(b.second)].parent = parent;
    queue.push({a.first + b.first, parent});
  }
  std::vector<uint8_t> widths(freqs.size(), 0);
  for (size_t s = 0; s < freqs.size(); ++s) {
    if (leaf_of[s] < 0) continue;
    unsigned depth = 0;
    for (int n = leaf_of[s]; nodes[size_t(n)].parent >= 0; n = nodes[size_t(n)].parent) ++depth;
    widths[s] = uint8_t(std::min(depth, 255u));
  }
  return widths;
}

struct Token {
  uint8_t symbol;
  uint8_t run;  // zeros covered by a run symbol, 0 for a width symbol
};

// The raw symbols of a width table coded with `lower` and `upper`.
std::vector<Token> width_tokens(const std::vector<uint8_t>& widths, size_t count, unsigned lower, unsigned upper) {
  std::vector<unsigned> raw(count);
  unsigned previous = 0;
  for (size_t i = 0; i < count; ++i) {
    const unsigned v = widths[i] ? widths[i] - lower : 0;
    raw[i] = i == 0 ? v : (v + upper - previous) % upper;
    previous = v;
  }
  std::vector<Token> tokens;
  for (size_t i = 0; i < count;) {
    size_t zeros = 0;
    while (i + zeros < count && raw[i + zeros] == 0) ++zeros;
    if (zeros >= kShortestRun) {
      const size_t run = std::min<size_t>(zeros, kLongestRun);
      tokens.push_back({uint8_t(upper), uint8_t(run)});
      i += run;
    } else {
      tokens.push_back({uint8_t(raw[i]), 0});
      ++i;
    }
  }
  return tokens;
}

struct WidthPlan {
  unsigned lower = 0, upper = 1;
  std::vector<Token> tokens;
  HuffmanCode code;
  uint64_t bits = ~0ull;
};

WidthPlan plan_widths(const std::vector<uint8_t>& widths) {
  size_t count = 1;
  unsigned min_width = 255, max_width = 0;
  for (size_t s = 0; s < widths.size(); ++s) {
    if (!widths[s]) continue;
    count = s + 1;
    min_width = std::min<unsigned>(min_width, widths[s]);
    max_width = std::max<unsigned>(max_width, widths[s]);
  }
  if (!max_width) min_width = 1;
  WidthPlan best;
  for (unsigned lower = 0; lower < min_width; ++lower) {
    for (unsigned upper = std::max(1u, max_width > lower ? max_width - lower + 1 : 1); upper <= kMaxUpperWidth; ++upper) {
      WidthPlan plan;
      plan.lower = lower;
      plan.upper = upper;
      plan.tokens = width_tokens(widths, count, lower, upper);
      std::vector<uint32_t> freqs(upper + 1, 0);
      for (const Token& t : plan.tokens) ++freqs[t.symbol];
      plan.code = HuffmanCode(freqs, kWidthCodeMaxWidth, true);
      plan.bits = kHighestSymbolBits + kLowerWidthBits + kUpperWidthBits + kWidthWidthBits * (upper + 1);
      for (const Token& t : plan.tokens) plan.bits += plan.code.widths[t.symbol] + (t.run ? kRunBits : 0);
      if (plan.bits < best.bits) best = std::move(plan);
    }
  }
  return best;
}

}  // namespace

std::vector<uint8_t> code_widths(const std::vector<uint32_t>& freqs, unsigned max_width) {
  std::vector<uint8_t> widths(freqs.size(), 0);
  const size_t used = size_t(std::count_if(freqs.begin(), freqs.end(), [](uint32_t f) { return f != 0; }));
  if (used < 2) {
    const auto first = std::find_if(freqs.begin(), freqs.end(), [](uint32_t f) { return f != 0; });
    if (!widths.empty()) widths[first == freqs.end() ? 0 : size_t(first - freqs.begin())] = 1;
    return widths;
  }
  // Too long codes: flatten the weights and try again, which keeps the
  // order of the frequencies and costs little.
  std::vector<uint32_t> weights = freqs;
  for (;;) {
    widths = huffman_lengths(weights);
    if (*std::max_element(widths.begin(), widths.end()) <= max_width) return widths;
    for (uint32_t& w : weights)
      if (w) w = 1 + w / 2;
  }
}

std::vector<uint32_t> code_values(const std::vector<uint8_t>& widths, unsigned max_width, size_t sorted) {
  std::vector<uint32_t> codes(widths.size(), 0);
  std::vector<uint16_t> order(sorted);
  const unsigned used = code_order(widths.data(), unsigned(sorted), order.data());
  uint32_t next = 0;  // in entries of the reader's lookup table
  for (unsigned i = 0; i < used; ++i) {
    const unsigned width = used < 2 ? 1 : widths[order[i]];
    codes[order[i]] = next >> (max_width - width);
    next += 1u << (max_width - width);
  }
  return codes;
}

size_t sent_widths(const std::vector<uint8_t>& widths) {
  size_t sent = 1;
  for (size_t s = 0; s < widths.size(); ++s)
    if (widths[s]) sent = s + 1;
  return sent;
}

HuffmanCode::HuffmanCode(const std::vector<uint32_t>& freqs, unsigned max_width, bool sorts_all)
    : widths(code_widths(freqs, max_width)),
      codes(code_values(widths, max_width, sorts_all ? widths.size() : sent_widths(widths))) {}

void write_widths(BitWriter& out, const std::vector<uint8_t>& widths) {
  const WidthPlan plan = plan_widths(widths);
  out.write(uint32_t(sent_widths(widths) - 1), kHighestSymbolBits);
  out.write(plan.lower, kLowerWidthBits);
  out.write(plan.upper, kUpperWidthBits);
  for (unsigned s = 0; s <= plan.upper; ++s) out.write(plan.code.widths[s], kWidthWidthBits);
  for (const Token& t : plan.tokens) {
    plan.code.put(out, t.symbol);
    if (t.run) out.write(t.run - kShortestRun, kRunBits);
  }
}

}  // namespace ace
