#include "ace/encode/lz_encoder.h"

#include <algorithm>
#include <bit>
#include <cmath>

#include "ace/encode/bit_writer.h"
#include "ace/encode/huffman.h"

namespace pack {
namespace {

constexpr uint32_t kUnreached = 0xFFFFFFFFu;
constexpr unsigned kMaxBlockSymbols = (1u << kBlockSymbolBits) - 1;
constexpr unsigned kLengthCodes = kLengthSymbols;
// What an unused symbol is taken to cost: a little more than the longest code.
constexpr uint32_t kUnusedCost = kMaxCodeWidth + 1;

unsigned DistanceBits(uint32_t d) { return ace::distance_class(d); }
unsigned ExtraBits(unsigned b) { return ace::distance_extra_bits(b); }
// Matches at far distances are at least this long, so their length codes start higher.
unsigned MinLength(uint32_t d) { return ace::new_distance_bonus(d); }
unsigned MinRepeatLength(unsigned k) { return ace::history_bonus(k); }

// What the buffer holds beyond the chunk being parsed: the longest match.
constexpr size_t kLookahead = kMaxMatchLength;
// At most this many matches are held for one chunk (8 bytes each); a chunk
// that finds more is cut short.
constexpr size_t kMatchBudget = size_t(1) << 21;

// The window, room for a chunk and its lookahead, and slack: each slide
// moves the whole match finder, so it should come seldom.
size_t BufferCapacity(size_t window, uint64_t total, const LzOptions& options) {
  const size_t chunk = size_t(1) << options.chunkBits;
  return size_t(std::min<uint64_t>(total, window + std::max(2 * chunk, window / 2))) + kLookahead;
}

}  // namespace

size_t CopyableLength(const Stretches& barred, size_t source, size_t length) {
  const auto next = std::upper_bound(barred.begin(), barred.end(), source,
                                     [](size_t at, const std::pair<size_t, size_t>& s) { return at < s.second; });
  if (next == barred.end()) return length;
  return next->first <= source ? 0 : std::min(length, next->first - source);
}

void CheckTokens(const std::vector<Token>& tokens, const TokenPlace& place, History history, const History& after) {
  size_t pos = place.begin;
  auto fault = [&](const char* what) { throw MatchFault(what, pos - place.entryBegin); };
  for (const Token& t : tokens) {
    if (t.main < ace::kLiteralSymbols) {
      if (pos == place.end || place.data[pos] != t.main) fault("a literal that is not the byte it stands for");
      ++pos;
      continue;
    }
    if (t.main == kModeSymbol) {
      if (t.extra >= place.switches.size() || place.entryBegin + place.switches[t.extra].at != pos)
        fault("a mode switch away from its place");
      continue;
    }
    if (t.main > kModeSymbol || t.length >= kLengthSymbols) fault("a symbol the code does not have");
    uint32_t distance;
    unsigned length;
    if (t.main < kDistanceSymbol) {
      const unsigned k = t.main - kRepeatSymbol;
      distance = history[k];
      ace::history_reuse(history, k);
      length = t.length + MinRepeatLength(k);
    } else {
      const unsigned b = t.main - kDistanceSymbol;
      if (b < 2 ? t.extra != 0 : t.extra >> ExtraBits(b) != 0) fault("distance bits wider than their class");
      distance = b < 2 ? b : (1u << (b - 1)) + t.extra;
      ace::history_enter(history, distance);
      length = t.length + MinLength(distance);
    }
    const size_t offset = size_t(distance) + 1;
    if (offset > place.window || offset > pos) fault("a match from beyond the dictionary");
    if (length > place.end - pos) fault("a match past the end of what was parsed");
    const uint8_t* cur = place.data + pos;
    if (!std::equal(cur, cur + length, cur - offset)) fault("a match whose bytes differ from the ones it copies");
    if (CopyableLength(place.barred, pos - offset, length) != length) fault("a match that copies from a stored entry");
    pos += length;
  }
  if (pos != place.end) fault("symbols that do not cover what was parsed");
  if (history != after) fault("a history other than the parse's");
}

LzEncoder::LzEncoder(size_t window, uint64_t total, LzOptions options)
    : window_(window), options_(options), buffer_(BufferCapacity(window, total, options)),
      finder_(buffer_.data(), buffer_.size(), window, kMaxMatchLength, options.depth) {}

void LzEncoder::Fill(size_t until, const ReadBytes& read) {
  if (until > buffer_.size()) {
    // Keep the window behind the next position; what lies before it is out of reach.
    const size_t shift = cursor_ - window_;
    std::copy(buffer_.begin() + std::ptrdiff_t(shift), buffer_.begin() + std::ptrdiff_t(filled_), buffer_.begin());
    finder_.Slide(shift);
    std::erase_if(barred_, [shift](const auto& stretch) { return stretch.second <= shift; });
    for (auto& [from, to] : barred_) from = from > shift ? from - shift : 0, to -= shift;
    filled_ -= shift;
    found_ -= shift;
    cursor_ -= shift;
    until -= shift;
  }
  if (until > filled_) {
    read(buffer_.data() + filled_, until - filled_);
    filled_ = until;
  }
}

size_t LzEncoder::CollectMatches(size_t begin, size_t end, size_t lookEnd) {
  chunkBegin_ = begin;
  matchStart_.assign(end - begin + 1, 0);
  matchList_.clear();
  while (found_ < begin) finder_.Skip(found_++, lookEnd);
  size_t skipUntil = 0;
  size_t pos = begin;
  for (; pos < end && matchList_.size() < kMatchBudget; ++pos) {
    matchStart_[pos - begin] = uint32_t(matchList_.size());
    if (pos < skipUntil) {
      finder_.Skip(pos, lookEnd);
    } else {
      finder_.Find(pos, lookEnd, matchList_);
      // Inside a very long match the parse takes it whole: no need to search there.
      if (matchList_.size() > matchStart_[pos - begin] && matchList_.back().length >= options_.niceLength)
        skipUntil = pos + matchList_.back().length;
    }
    found_ = pos + 1;
  }
  matchStart_[pos - begin] = uint32_t(matchList_.size());
  return pos;
}

void LzEncoder::Parse(size_t begin, size_t end, const Costs& costs, Recent& recent, std::vector<Token>& tokens) {
  using Node = ParseNode;
  constexpr uint8_t kLiteral = 0, kNew = 5;
  const size_t m = end - begin;
  nodes_.assign(m + 1, Node{kUnreached, 0, 0, 0, {}});
  std::vector<Node>& nodes = nodes_;
  nodes[0].cost = 0;
  nodes[0].recent = recent;

  auto relax = [&](size_t j, uint32_t cost, uint8_t kind, unsigned length, uint32_t distance) {
    Node& n = nodes[j];
    if (cost < n.cost) {
      n.cost = cost;
      n.kind = kind;
      n.length = uint16_t(length);
      n.distance = distance;
    }
  };
  auto recentAfter = [](Recent r, uint8_t kind, uint32_t distance) {
    if (kind == kNew) ace::history_enter(r, distance);
    else if (kind != kLiteral) ace::history_reuse(r, kind - 1);
    return r;
  };

  size_t forcedUntil = 0;
  for (size_t i = 0; i < m; ++i) {
    Node& here = nodes[i];
    if (i > 0 && here.cost != kUnreached) {
      const Node& from = nodes[i - here.length];
      here.recent = recentAfter(from.recent, here.kind, here.distance);
    }
    if (here.cost == kUnreached || i < forcedUntil) continue;
    const size_t pos = begin + i;
    const size_t available = end - pos;
    const uint8_t* cur = buffer_.data() + pos;
    relax(i + 1, here.cost + costs.main[*cur], kLiteral, 1, 0);

    // The longest candidate decides whether to weigh every length.
    unsigned repeatLength[kRecentDistances] = {};
    unsigned longest = 0, longestKind = 0;
    uint32_t longestDistance = 0;
    for (unsigned k = 0; k < kRecentDistances; ++k) {
      const size_t offset = size_t(here.recent[k]) + 1;
      if (offset > pos || offset > window_) continue;
      const size_t limit = std::min<size_t>(available, 255 + MinRepeatLength(k));
      const uint8_t* match = cur - offset;
      const size_t length = CopyableLength(barred_, pos - offset, MatchLength(match, cur, 0, limit));
      if (length < MinRepeatLength(k)) continue;
      repeatLength[k] = unsigned(length);
      if (length > longest) longest = unsigned(length), longestKind = k + 1, longestDistance = here.recent[k];
    }
    const Match* first = matchList_.data() + matchStart_[pos - chunkBegin_];
    const Match* last = matchList_.data() + matchStart_[pos - chunkBegin_ + 1];
    // How much of a found match one symbol can send.
    auto sendable = [&](const Match& mt) {
      const size_t length = std::min<size_t>({mt.length, available, 255 + MinLength(mt.offset - 1)});
      return unsigned(CopyableLength(barred_, pos - mt.offset, length));
    };
    if (first != last) {
      const uint32_t d = last[-1].offset - 1;
      const unsigned length = sendable(last[-1]);
      if (length >= MinLength(d) && length > longest + 1) longest = length, longestKind = kNew, longestDistance = d;
    }
    if (longest >= options_.niceLength) {
      uint32_t cost;
      if (longestKind == kNew) {
        const unsigned b = DistanceBits(longestDistance);
        cost = costs.main[kDistanceSymbol + b] + ExtraBits(b) + costs.length[longest - MinLength(longestDistance)];
      } else {
        cost = costs.main[kRepeatSymbol + longestKind - 1] + costs.length[longest - MinRepeatLength(longestKind - 1)];
      }
      relax(i + longest, here.cost + cost, uint8_t(longestKind), longest, longestDistance);
      forcedUntil = i + longest;
      continue;
    }

    for (unsigned k = 0; k < kRecentDistances; ++k) {
      const uint32_t base = here.cost + costs.main[kRepeatSymbol + k];
      for (unsigned l = MinRepeatLength(k); l <= repeatLength[k]; ++l)
        relax(i + l, base + costs.length[l - MinRepeatLength(k)], uint8_t(k + 1), l, here.recent[k]);
    }
    unsigned covered = 1;
    for (const Match* mt = first; mt != last; ++mt) {
      const uint32_t d = mt->offset - 1;
      const unsigned top = sendable(*mt);
      if (std::find(here.recent.begin(), here.recent.end(), d) == here.recent.end()) {
        const unsigned b = DistanceBits(d);
        const uint32_t base = here.cost + costs.main[kDistanceSymbol + b] + ExtraBits(b);
        for (unsigned l = std::max(covered + 1, MinLength(d)); l <= top; ++l)
          relax(i + l, base + costs.length[l - MinLength(d)], kNew, l, d);
      }
      covered = std::max(covered, top);
    }
  }

  Node& final = nodes[m];
  final.recent = recentAfter(nodes[m - final.length].recent, final.kind, final.distance);
  recent = final.recent;
  const size_t firstToken = tokens.size();
  for (size_t j = m; j > 0; j -= nodes[j].length) {
    const Node& n = nodes[j];
    if (n.kind == kLiteral) {
      tokens.push_back({buffer_[begin + j - 1], 0, 0});
    } else if (n.kind == kNew) {
      const unsigned b = DistanceBits(n.distance);
      tokens.push_back({uint16_t(kDistanceSymbol + b), uint16_t(n.length - MinLength(n.distance)),
                        b < 2 ? 0 : n.distance - (1u << (b - 1))});
    } else {
      tokens.push_back({uint16_t(kRepeatSymbol + n.kind - 1), uint16_t(n.length - MinRepeatLength(n.kind - 1)), 0});
    }
  }
  std::reverse(tokens.begin() + long(firstToken), tokens.end());
}

LzEncoder::Costs LzEncoder::FirstCosts(size_t begin, size_t end) const {
  // Literals by their share of the chunk, matches by rough guesses.
  Costs costs;
  std::array<uint32_t, 256> counts{};
  for (size_t p = begin; p < end; ++p) ++counts[buffer_[p]];
  for (unsigned s = 0; s < 256; ++s)
    costs.main[s] = std::clamp(uint32_t(std::lround(std::log2(double(end - begin + 1) / (counts[s] + 0.5)))), 2u, 12u);
  for (unsigned s = 256; s < kMainSymbols; ++s) costs.main[s] = s < kDistanceSymbol ? 4 : 7;
  for (unsigned s = 0; s < kLengthCodes; ++s) costs.length[s] = 2 + std::bit_width(s);
  return costs;
}

void LzEncoder::ParseChunk(size_t begin, size_t end, size_t entryBegin, const std::vector<ModeSwitch>& switches,
                           Recent& recent) {
  Costs costs = FirstCosts(begin, end);
  const Recent recentBefore = recent;
  std::vector<Token> tokens;
  for (unsigned pass = 0; pass < std::max(1u, options_.passes); ++pass) {
    if (pass > 0) {
      std::vector<uint32_t> mainFreq(kMainSymbols, 0), lengthFreq(kLengthSymbols, 0);
      for (const Token& t : tokens) {
        ++mainFreq[t.main];
        if (t.main >= kRepeatSymbol && t.main != kModeSymbol) ++lengthFreq[t.length];
      }
      const std::vector<uint8_t> mainWidths = CodeWidths(mainFreq, kMaxCodeWidth);
      const std::vector<uint8_t> lengthWidths = CodeWidths(lengthFreq, kMaxCodeWidth);
      for (unsigned s = 0; s < kMainSymbols; ++s) costs.main[s] = mainWidths[s] ? mainWidths[s] : kUnusedCost;
      for (unsigned s = 0; s < kLengthSymbols; ++s) costs.length[s] = lengthWidths[s] ? lengthWidths[s] : kUnusedCost;
    }
    tokens.clear();
    recent = recentBefore;
    size_t at = begin;
    for (size_t k = 0; k < switches.size(); ++k) {
      const size_t switchAt = entryBegin + switches[k].at;
      if (switchAt < begin || switchAt >= end) continue;
      if (switchAt > at) Parse(at, switchAt, costs, recent, tokens);
      at = switchAt;
      tokens.push_back({uint16_t(kModeSymbol), 0, uint32_t(k)});
    }
    if (end > at) Parse(at, end, costs, recent, tokens);
  }
  CheckTokens(tokens, {buffer_.data(), begin, end, entryBegin, window_, switches, barred_}, recentBefore, recent);
  tokens_.insert(tokens_.end(), tokens.begin(), tokens.end());
}

void LzEncoder::BarLastEntry(uint64_t size) {
  const size_t from = size_t(std::min<uint64_t>(size, cursor_));
  if (from) barred_.emplace_back(cursor_ - from, cursor_);
}

void LzEncoder::EncodeEntry(uint64_t size, const std::vector<ModeSwitch>& switches, const ReadBytes& read,
                            const WriteBytes& write) {
  Bytes packed;
  BitWriter bits(packed);
  tokens_.clear();
  matches_ = 0;
  // Every entry starts with a zeroed history, solid or not.
  Recent recent{};
  const size_t chunk = size_t(1) << options_.chunkBits;
  uint64_t done = 0;
  while (done < size) {
    const size_t lookahead = size_t(std::min<uint64_t>(size - done, chunk + kLookahead));
    Fill(cursor_ + lookahead, read);
    const size_t entryBegin = size_t(cursor_ - done);  // may wrap below zero: only differences count
    const size_t chunkEnd = CollectMatches(cursor_, cursor_ + std::min<size_t>(lookahead, chunk), cursor_ + lookahead);
    ParseChunk(cursor_, chunkEnd, entryBegin, switches, recent);
    done += chunkEnd - cursor_;
    cursor_ = chunkEnd;
    Emit(bits, tokens_.size() - tokens_.size() % kMaxBlockSymbols, switches);
    write(packed);
    packed.clear();
  }
  for (size_t k = 0; k < switches.size(); ++k)
    if (switches[k].at == size) tokens_.push_back({uint16_t(kModeSymbol), 0, uint32_t(k)});
  Emit(bits, tokens_.size(), switches);
  bits.Flush();
  write(packed);
}

void LzEncoder::Emit(BitWriter& bits, size_t count, const std::vector<ModeSwitch>& switches) {
  for (size_t start = 0; start < count; start += kMaxBlockSymbols) {
    const size_t stop = std::min(count, start + kMaxBlockSymbols);
    std::vector<uint32_t> mainFreq(kMainSymbols, 0), lengthFreq(kLengthSymbols, 0);
    for (size_t t = start; t < stop; ++t) {
      ++mainFreq[tokens_[t].main];
      if (tokens_[t].main >= kRepeatSymbol && tokens_[t].main != kModeSymbol) ++lengthFreq[tokens_[t].length];
    }
    const HuffmanCode main(mainFreq, kMaxCodeWidth), length(lengthFreq, kMaxCodeWidth);
    WriteWidths(bits, main.widths);
    WriteWidths(bits, length.widths);
    bits.Write(uint32_t(stop - start), kBlockSymbolBits);
    for (size_t t = start; t < stop; ++t) {
      const Token& token = tokens_[t];
      main.Put(bits, token.main);
      if (token.main == kModeSymbol) {
        const ModeSwitch& s = switches[token.extra];
        for (const auto& [value, width] : s.params) bits.Write(value, width);
      } else if (token.main >= kDistanceSymbol) {
        bits.Write(token.extra, ExtraBits(token.main - kDistanceSymbol));
        length.Put(bits, token.length);
      } else if (token.main >= kRepeatSymbol) {
        length.Put(bits, token.length);
      }
    }
  }
  matches_ += size_t(std::count_if(tokens_.begin(), tokens_.begin() + std::ptrdiff_t(count),
                                   [](const Token& t) { return t.main >= kRepeatSymbol && t.main != kModeSymbol; }));
  tokens_.erase(tokens_.begin(), tokens_.begin() + std::ptrdiff_t(count));
}

Bytes EncodeAlone(const Bytes& data, const std::vector<ModeSwitch>& switches, LzOptions options) {
  LzEncoder encoder(std::max<size_t>(data.size(), 1), data.size(), options);
  Bytes out;
  size_t at = 0;
  encoder.EncodeEntry(
      data.size(), switches,
      [&](uint8_t* to, size_t size) {
        std::copy_n(data.begin() + std::ptrdiff_t(at), size, to);
        at += size;
      },
      [&](const Bytes& packed) { out.insert(out.end(), packed.begin(), packed.end()); });
  return out;
}

}  // namespace pack
