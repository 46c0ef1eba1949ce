#include "ace/encode/huffman.h"

#include <algorithm>

#include "ace/decode/huffman.h"

namespace ace {
namespace {

constexpr unsigned kWidthCodeMaxWidth = kWidthCodeWidth;
constexpr unsigned kMaxUpperWidth = (1u << kUpperWidthBits) - 1;
constexpr unsigned kRunBits = kZeroRunBits;
constexpr unsigned kShortestRun = kShortestZeroRun, kLongestRun = kShortestRun + (1u << kRunBits) - 1;

// Plain Huffman code lengths (unlimited) of the used symbols. The two
// lightest nodes are joined first: a leaf before a joined node of the same
// weight, leaves of one weight by symbol. Joined nodes are made in order of
// weight, so two queues in arrays serve where a heap would, for the same code
// (the width tables' trials build dozens of small codes per block).
std::vector<uint8_t> huffman_lengths(const std::vector<uint32_t>& freqs) {
  std::vector<uint32_t> leaves;  // used symbols, lightest first
  for (uint32_t s = 0; s < freqs.size(); ++s)
    if (freqs[s]) leaves.push_back(s);
  std::stable_sort(leaves.begin(), leaves.end(), [&](uint32_t a, uint32_t b) { return freqs[a] < freqs[b]; });
  const size_t n = leaves.size();
  std::vector<uint8_t> widths(freqs.size(), 0);
  if (n == 0) return widths;
  // The leaves in that order, then the joined nodes as they are made.
  std::vector<uint64_t> weight(2 * n - 1);
  std::vector<size_t> parent(weight.size(), 0);
  for (size_t i = 0; i < n; ++i) weight[i] = freqs[leaves[i]];
  size_t leaf = 0, joined = n, made = n;
  auto lightest = [&] { return leaf < n && (joined == made || weight[leaf] <= weight[joined]) ? leaf++ : joined++; };
  for (; made < weight.size(); ++made) {
    const size_t a = lightest(), b = lightest();
    weight[made] = weight[a] + weight[b];
    parent[a] = parent[b] = made;
  }
  // A node's parent comes after it: depths from the root down.
  std::vector<unsigned> depth(weight.size(), 0);
  for (size_t i = weight.size() - 1; i-- > 0;) depth[i] = depth[parent[i]] + 1;
  for (size_t i = 0; i < n; ++i) widths[leaves[i]] = uint8_t(std::min(depth[i], 255u));
  return widths;
}

struct Token {
  uint8_t symbol;
  uint8_t run;  // zeros covered by a run symbol, 0 for a width symbol
};

// Walks a width table's raw symbols: `put(before, width, run)` for each, with
// the width before it (0 at the start), or with `run` zeros covered by a run
// symbol. A raw symbol is 0 exactly where a width repeats the one before,
// whatever the lower and upper widths, so where the runs fall does not depend
// on them either.
template <class Visit>
void walk_widths(const std::vector<uint8_t>& widths, size_t count, Visit put) {
  for (size_t i = 0; i < count;) {
    const unsigned before = i ? widths[i - 1] : 0;
    size_t same = 0;
    while (i + same < count && widths[i + same] == before) ++same;
    if (same >= kShortestRun) {
      const size_t run = std::min<size_t>(same, kLongestRun);
      put(before, before, unsigned(run));
      i += run;
    } else {
      put(before, unsigned(widths[i]), 0u);
      ++i;
    }
  }
}

// The raw symbol of `width` after `before`: their difference modulo `upper`,
// each counted from `lower` (0 stays 0).
unsigned width_symbol(unsigned before, unsigned width, unsigned lower, unsigned upper) {
  const unsigned v = width ? width - lower : 0, previous = before ? before - lower : 0;
  return (v + upper - previous) % upper;
}

struct WidthPlan {
  unsigned lower = 0, upper = 1;
  std::vector<Token> tokens;
  HuffmanCode code;
  uint64_t bits = ~0ull;
};

// Tries every lower and upper width. Each block plans two tables, and small
// entries are a block each: the trials count the pairs of widths once and
// only size each code, and only the best one is built.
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
  struct Pair {
    unsigned before, width;
    uint32_t count;
  };
  std::vector<Pair> pairs;
  uint32_t runs = 0;
  walk_widths(widths, count, [&](unsigned before, unsigned width, unsigned run) {
    if (run) return void(++runs);
    const auto same = std::find_if(pairs.begin(), pairs.end(),
                                   [&](const Pair& p) { return p.before == before && p.width == width; });
    if (same != pairs.end()) return void(++same->count);
    pairs.push_back({before, width, 1});
  });
  WidthPlan best;
  std::vector<uint32_t> freqs;
  for (unsigned lower = 0; lower < min_width; ++lower) {
    for (unsigned upper = std::max(1u, max_width > lower ? max_width - lower + 1 : 1); upper <= kMaxUpperWidth; ++upper) {
      freqs.assign(upper + 1, 0);
      freqs[upper] = runs;
      for (const Pair& p : pairs) freqs[width_symbol(p.before, p.width, lower, upper)] += p.count;
      const std::vector<uint8_t> code_widths_of_trial = code_widths(freqs, kWidthCodeMaxWidth);
      uint64_t bits = kHighestSymbolBits + kLowerWidthBits + kUpperWidthBits + kWidthWidthBits * (upper + 1) +
                      uint64_t(runs) * kRunBits;
      for (unsigned s = 0; s <= upper; ++s) bits += uint64_t(freqs[s]) * code_widths_of_trial[s];
      if (bits < best.bits) best.lower = lower, best.upper = upper, best.bits = bits;
    }
  }
  freqs.assign(best.upper + 1, 0);
  walk_widths(widths, count, [&](unsigned before, unsigned width, unsigned run) {
    const unsigned symbol = run ? best.upper : width_symbol(before, width, best.lower, best.upper);
    ++freqs[symbol];
    best.tokens.push_back({uint8_t(symbol), uint8_t(run)});
  });
  best.code = HuffmanCode(freqs, kWidthCodeMaxWidth, true);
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
