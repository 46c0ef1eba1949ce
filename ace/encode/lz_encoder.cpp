/*
 * Turns the bytes of each entry into LZ77 tokens and writes them as Huffman-coded blocks, a chunk
 * at a time. encode_entry drives the loop: fill brings bytes into the buffer, collect_matches
 * lists candidates per position, parse_chunk picks cheap tokens over several passes and verifies
 * them, and emit sends them. The buffer, the match finder and the barred stretches last from entry
 * to entry, while the history and the tokens start afresh. Positions are indexes into the buffer,
 * so when fill slides it, each kept position must move by the same amount.
 */
#include "ace/encode/lz_encoder.h"

#include <algorithm>
#include <bit>
#include <cmath>

#include "ace/encode/bit_writer.h"
#include "ace/encode/huffman.h"

namespace ace {
namespace {

// The largest uint32_t, so the first step that reaches a node in parse beats it.
constexpr uint32_t kUnreached = 0xFFFFFFFFu;
// The most the block's count field can state: 32767 with 15 bits.
constexpr unsigned kMaxBlockSymbols = (1u << kSymbolCountBits) - 1;
// What an unused symbol is taken to cost: a little more than the longest code.
constexpr uint32_t kUnusedCost = kMaxCodeWidth + 1;

// What the buffer holds beyond the chunk being parsed: the longest match.
constexpr size_t kLookahead = kMaxMatchLength;
// At most this many matches are held for one chunk (8 bytes each); a chunk
// that finds more is cut short.
constexpr size_t kMatchBudget = size_t(1) << 21;

// The window, room for a chunk and its lookahead, and slack: each slide
// moves the whole match finder, so it should come seldom.
size_t buffer_capacity(size_t window, uint64_t total, const LzOptions& options) {
  // With a window of 4 MiB and chunk_bits 18, the extra room is max(512 KiB, 2 MiB) = 2 MiB. A
  // stream shorter than window plus room gets a buffer of its own length and never needs a slide.
  const size_t chunk = size_t(1) << options.chunk_bits;
  return size_t(std::min<uint64_t>(total, window + std::max(2 * chunk, window / 2))) + kLookahead;
}

}  // namespace

size_t copyable_length(const Stretches& barred, size_t source, size_t length) {
  // Searching by the stretches' ends finds the first one not wholly before `source`. With [100,
  // 200) barred and length 30, source 90 gives 10, source 150 gives 0 and source 200 gives 30.
  const auto next = std::upper_bound(barred.begin(), barred.end(), source,
                                     [](size_t at, const std::pair<size_t, size_t>& s) { return at < s.second; });
  if (next == barred.end()) return length;
  return next->first <= source ? 0 : std::min(length, next->first - source);
}

// Replays the tokens against bytes already in the buffer, updating its own copy of the history
// just as parse does, so an error in either the choice of tokens or the history shows before
// anything is sent.
void check_tokens(const std::vector<Token>& tokens, const TokenPlace& place, History history, const History& after) {
  size_t pos = place.begin;
  auto fault = [&](const char* what) { throw MatchFault(what, pos - place.entry_begin); };
  for (const Token& t : tokens) {
    if (t.main < kLiteralSymbols) {
      if (pos == place.end || place.data[pos] != t.main) fault("a literal that is not the byte it stands for");
      ++pos;
      continue;
    }
    // A switch stands for no bytes, so `pos` stays; `extra` must be a valid index before it is
    // used to look up the place.
    if (t.main == kModeSymbol) {
      if (t.extra >= place.switches.size() || place.entry_begin + place.switches[t.extra].at != pos)
        fault("a mode switch away from its place");
      continue;
    }
    if (t.main > kModeSymbol || t.length >= kLengthSymbols) fault("a symbol the code does not have");
    uint32_t distance;
    unsigned length;
    if (t.main < kFirstDistanceSymbol) {
      const unsigned k = t.main - kFirstHistorySymbol;
      distance = history[k];
      history_reuse(history, k);
      length = t.length + history_bonus(k);
    } else {
      // Classes 0 and 1 are the distances themselves; above them the class gives the top bit and
      // `extra` the rest. Class 5 with extra 3 is 16 + 3 = 19.
      const unsigned b = t.main - kFirstDistanceSymbol;
      if (b < 2 ? t.extra != 0 : t.extra >> distance_extra_bits(b) != 0) fault("distance bits wider than their class");
      distance = b < 2 ? b : (1u << (b - 1)) + t.extra;
      history_enter(history, distance);
      length = t.length + new_distance_bonus(distance);
    }
    // Distances are sent one less than the offset: 0 means the byte just before.
    const size_t offset = size_t(distance) + 1;
    // Must come before the comparison below, which would otherwise read ahead of the buffer's
    // start.
    if (offset > place.window || offset > pos) fault("a match from beyond the dictionary");
    if (length > place.end - pos) fault("a match past the end of what was parsed");
    const uint8_t* cur = place.data + pos;
    // A match may overlap its own output, as a run with offset 1 does; comparing in place works
    // because the output bytes are already in the buffer.
    if (!std::equal(cur, cur + length, cur - offset)) fault("a match whose bytes differ from the ones it copies");
    if (copyable_length(place.barred, pos - offset, length) != length) fault("a match that copies from a stored entry");
    pos += length;
  }
  if (pos != place.end) fault("symbols that do not cover what was parsed");
  // The next run of the same entry is parsed from this history, so a difference here would spoil
  // later repeat matches.
  if (history != after) fault("a history other than the parse's");
}

// The finder keeps a pointer to the buffer's bytes, so buffer_ must be declared before finder_ and
// never be resized.
LzEncoder::LzEncoder(size_t window, uint64_t total, LzOptions options)
    : window_(window), options_(options), buffer_(buffer_capacity(window, total, options)),
      finder_(buffer_.data(), buffer_.size(), window, kMaxMatchLength, options.depth) {}

void LzEncoder::fill(size_t until, const ReadBytes& read) {
  // The slack in buffer_capacity ensures that cursor_ is past window_ whenever this is true, so
  // the shift cannot wrap.
  if (until > buffer_.size()) {
    // Keep the window behind the next position; what lies before it is out of reach.
    const size_t shift = cursor_ - window_;
    std::copy(buffer_.begin() + std::ptrdiff_t(shift), buffer_.begin() + std::ptrdiff_t(filled_), buffer_.begin());
    // The tree is indexed by position, so it has to slide together with the bytes.
    finder_.slide(shift);
    std::erase_if(barred_, [shift](const auto& stretch) { return stretch.second <= shift; });
    // A stretch partly out of reach is cut at the front: with shift 100, [80, 130) becomes [0,
    // 30).
    for (auto& [from, to] : barred_) from = from > shift ? from - shift : 0, to -= shift;
    filled_ -= shift;
    found_ -= shift;
    cursor_ -= shift;
    until -= shift;
  }
  // Part of the range is often here already as the lookahead of the chunk before; only the missing
  // tail is pulled.
  if (until > filled_) {
    read(buffer_.data() + filled_, until - filled_);
    filled_ = until;
  }
}

size_t LzEncoder::collect_matches(size_t begin, size_t end, size_t look_end) {
  chunk_begin_ = begin;
  // One entry more than there are positions: the matches of position p run from its own start to
  // the start of p + 1, and an empty range means none.
  match_start_.assign(end - begin + 1, 0);
  match_list_.clear();
  while (found_ < begin) finder_.skip(found_++, look_end);
  size_t skip_until = 0;
  size_t pos = begin;
  // The budget is tested between positions, so the list may pass it by one position's matches. It
  // starts empty, so at least one position is handled and encode_entry always advances.
  for (; pos < end && match_list_.size() < kMatchBudget; ++pos) {
    match_start_[pos - begin] = uint32_t(match_list_.size());
    if (pos < skip_until) {
      // Still filed, so that later positions can match here; its own range stays empty.
      finder_.skip(pos, look_end);
    } else {
      finder_.find(pos, look_end, match_list_);
      // Inside a very long match the parse takes it whole: no need to search there.
      if (match_list_.size() > match_start_[pos - begin] && match_list_.back().length >= options_.nice_length)
        skip_until = pos + match_list_.back().length;
    }
    found_ = pos + 1;
  }
  // Closes the last range, which lies before `end` when the budget cut the chunk short.
  match_start_[pos - begin] = uint32_t(match_list_.size());
  return pos;
}

// Finds the cheapest path from `begin` to `end`, where node i stands for position begin + i and
// each literal or match is a step forward. Steps only lead to later nodes, so a node's cost is
// settled when the loop gets to it. The path depends on the history too, but a node keeps just the
// history of its cheapest arrival, so the result is good rather than strictly optimal. Needs begin
// < end.
void LzEncoder::parse(size_t begin, size_t end, const Costs& costs, History& history, std::vector<Token>& tokens) {
  using Node = ParseNode;
  constexpr uint8_t kLiteral = 0, kNew = 5;
  const size_t m = end - begin;
  nodes_.assign(m + 1, Node{kUnreached, 0, 0, 0, {}});
  std::vector<Node>& nodes = nodes_;
  nodes[0].cost = 0;
  nodes[0].history = history;

  auto relax = [&](size_t j, uint32_t cost, uint8_t kind, unsigned length, uint32_t distance) {
    Node& n = nodes[j];
    // Strictly less, so on a tie the earlier offer stays: literals are tried before repeats, and
    // repeats before new distances.
    if (cost < n.cost) {
      n.cost = cost;
      n.kind = kind;
      n.length = uint16_t(length);
      n.distance = distance;
    }
  };
  auto history_after = [](History r, uint8_t kind, uint32_t distance) {
    if (kind == kNew) history_enter(r, distance);
    else if (kind != kLiteral) history_reuse(r, kind - 1);
    return r;
  };

  size_t forced_until = 0;
  for (size_t i = 0; i < m; ++i) {
    Node& here = nodes[i];
    // The history is worked out only now, once the winning step is known, rather than at every
    // relax.
    if (i > 0 && here.cost != kUnreached) {
      const Node& from = nodes[i - here.length];
      here.history = history_after(from.history, here.kind, here.distance);
    }
    if (here.cost == kUnreached || i < forced_until) continue;
    const size_t pos = begin + i;
    const size_t available = end - pos;
    const uint8_t* cur = buffer_.data() + pos;
    // Keeps the next node reachable even when no match is found.
    relax(i + 1, here.cost + costs.main[*cur], kLiteral, 1, 0);

    // The longest candidate decides whether to weigh every length.
    unsigned repeat_length[kHistorySymbols] = {};
    unsigned longest = 0, longest_kind = 0;
    uint32_t longest_distance = 0;
    for (unsigned k = 0; k < kHistorySymbols; ++k) {
      const size_t offset = size_t(here.history[k]) + 1;
      // The zeroed history of a new entry can point before the first byte of the buffer, and an
      // old distance can exceed what is there.
      if (offset > pos || offset > window_) continue;
      const size_t limit = std::min<size_t>(available, longest_history_match(k));
      const uint8_t* match = cur - offset;
      const size_t length = copyable_length(barred_, pos - offset, match_length(match, cur, 0, limit));
      // The length code is the length less this bonus, so a shorter match cannot be sent; leaving
      // repeat_length at 0 keeps it out of the loop below.
      if (length < history_bonus(k)) continue;
      repeat_length[k] = unsigned(length);
      if (length > longest) longest = unsigned(length), longest_kind = k + 1, longest_distance = here.history[k];
    }
    const Match* first = match_list_.data() + match_start_[pos - chunk_begin_];
    const Match* last = match_list_.data() + match_start_[pos - chunk_begin_ + 1];
    // How much of a found match one symbol can send.
    auto sendable = [&](const Match& mt) {
      // The finder compares up to the end of the lookahead, so a match may run past `end`, which
      // can be a mode switch.
      const size_t length = std::min<size_t>({mt.length, available, longest_new_distance_match(mt.offset - 1)});
      return unsigned(copyable_length(barred_, pos - mt.offset, length));
    };
    if (first != last) {
      const uint32_t d = last[-1].offset - 1;
      const unsigned length = sendable(last[-1]);
      // A new distance must win by two bytes or more: against a repeat of 200, one of 201 loses
      // and one of 202 is taken.
      if (length >= new_distance_bonus(d) && length > longest + 1) longest = length, longest_kind = kNew, longest_distance = d;
    }
    if (longest >= options_.nice_length) {
      uint32_t cost;
      if (longest_kind == kNew) {
        const unsigned b = distance_class(longest_distance);
        cost = costs.main[kFirstDistanceSymbol + b] + distance_extra_bits(b) + costs.length[longest - new_distance_bonus(longest_distance)];
      } else {
        cost = costs.main[kFirstHistorySymbol + longest_kind - 1] + costs.length[longest - history_bonus(longest_kind - 1)];
      }
      relax(i + longest, here.cost + cost, uint8_t(longest_kind), longest, longest_distance);
      // Nodes inside the match are not expanded, which keeps long runs from costing a full set of
      // lengths at every position.
      forced_until = i + longest;
      continue;
    }

    for (unsigned k = 0; k < kHistorySymbols; ++k) {
      const uint32_t base = here.cost + costs.main[kFirstHistorySymbol + k];
      // Shorter lengths are offered too, since stopping early may let a better match begin.
      for (unsigned l = history_bonus(k); l <= repeat_length[k]; ++l)
        relax(i + l, base + costs.length[l - history_bonus(k)], uint8_t(k + 1), l, here.history[k]);
    }
    unsigned covered = 1;
    for (const Match* mt = first; mt != last; ++mt) {
      const uint32_t d = mt->offset - 1;
      const unsigned top = sendable(*mt);
      // A distance in the history was already priced as a repeat above. Its lengths still count as
      // covered below.
      if (std::find(here.history.begin(), here.history.end(), d) == here.history.end()) {
        const unsigned b = distance_class(d);
        const uint32_t base = here.cost + costs.main[kFirstDistanceSymbol + b] + distance_extra_bits(b);
        // Each match offers only lengths the ones before it did not reach: after matches of 3 and
        // 6 bytes, the second is tried for 4 to 6.
        for (unsigned l = std::max(covered + 1, new_distance_bonus(d)); l <= top; ++l)
          relax(i + l, base + costs.length[l - new_distance_bonus(d)], kNew, l, d);
      }
      covered = std::max(covered, top);
    }
  }

  // The loop stops before node m, so its history is made here for the caller.
  Node& final = nodes[m];
  final.history = history_after(nodes[m - final.length].history, final.kind, final.distance);
  history = final.history;
  const size_t first_token = tokens.size();
  // Each node knows only the step that reached it, so the path is read from the end and its tokens
  // come out backwards.
  for (size_t j = m; j > 0; j -= nodes[j].length) {
    const Node& n = nodes[j];
    if (n.kind == kLiteral) {
      tokens.push_back({buffer_[begin + j - 1], 0, 0});
    } else if (n.kind == kNew) {
      const unsigned b = distance_class(n.distance);
      tokens.push_back({uint16_t(kFirstDistanceSymbol + b), uint16_t(n.length - new_distance_bonus(n.distance)),
                        b < 2 ? 0 : n.distance - (1u << (b - 1))});
    } else {
      tokens.push_back({uint16_t(kFirstHistorySymbol + n.kind - 1), uint16_t(n.length - history_bonus(n.kind - 1)), 0});
    }
  }
  // Only this run is reversed; earlier tokens belong to runs before a mode switch.
  std::reverse(tokens.begin() + long(first_token), tokens.end());
}

LzEncoder::Costs LzEncoder::first_costs(size_t begin, size_t end) const {
  // Literals by their share of the chunk, matches by rough guesses.
  Costs costs;
  // A literal costs about log2 of the chunk's length over its count. In 1023 bytes, a value that
  // never occurs costs log2(1024 / 0.5) = 11 bits; the half keeps the division from failing at
  // count 0.
  std::array<uint32_t, 256> counts{};
  for (size_t p = begin; p < end; ++p) ++counts[buffer_[p]];
  for (unsigned s = 0; s < 256; ++s)
    costs.main[s] = std::clamp(uint32_t(std::lround(std::log2(double(end - begin + 1) / (counts[s] + 0.5)))), 2u, 12u);
  for (unsigned s = 256; s < kMainSymbolsV2; ++s) costs.main[s] = s < kFirstDistanceSymbol ? 4 : 7;
  // Length code 0 costs 2 and length code 5 costs 2 + 3 = 5.
  for (unsigned s = 0; s < kLengthSymbols; ++s) costs.length[s] = 2 + std::bit_width(s);
  return costs;
}

void LzEncoder::parse_chunk(size_t begin, size_t end, size_t entry_begin, const std::vector<ModeSwitch>& switches,
                           History& history) {
  Costs costs = first_costs(begin, end);
  // Each pass parses the same bytes again and must start from the same history, as does the check
  // at the end.
  const History history_before = history;
  std::vector<Token> tokens;
  for (unsigned pass = 0; pass < std::max(1u, options_.passes); ++pass) {
    if (pass > 0) {
      std::vector<uint32_t> main_freq(kMainSymbolsV2, 0), length_freq(kLengthSymbols, 0);
      for (const Token& t : tokens) {
        ++main_freq[t.main];
        // Literals and mode switches send no length symbol.
        if (t.main >= kFirstHistorySymbol && t.main != kModeSymbol) ++length_freq[t.length];
      }
      const std::vector<uint8_t> main_widths = code_widths(main_freq, kMaxCodeWidth);
      const std::vector<uint8_t> length_widths = code_widths(length_freq, kMaxCodeWidth);
      // Width 0 means unused; taken as a cost it would make the symbol look free.
      for (unsigned s = 0; s < kMainSymbolsV2; ++s) costs.main[s] = main_widths[s] ? main_widths[s] : kUnusedCost;
      for (unsigned s = 0; s < kLengthSymbols; ++s) costs.length[s] = length_widths[s] ? length_widths[s] : kUnusedCost;
    }
    tokens.clear();
    history = history_before;
    size_t at = begin;
    for (size_t k = 0; k < switches.size(); ++k) {
      const size_t switch_at = entry_begin + switches[k].at;
      // A switch at `end` is left to the next chunk, or to encode_entry when the entry ends there.
      if (switch_at < begin || switch_at >= end) continue;
      // Parsing up to the switch and starting anew after it is what keeps matches from crossing
      // it. Two switches at one place give two tokens in list order with no parse between.
      if (switch_at > at) parse(at, switch_at, costs, history, tokens);
      at = switch_at;
      tokens.push_back({uint16_t(kModeSymbol), 0, uint32_t(k)});
    }
    if (end > at) parse(at, end, costs, history, tokens);
  }
  check_tokens(tokens, {buffer_.data(), begin, end, entry_begin, window_, switches, barred_}, history_before, history);
  tokens_.insert(tokens_.end(), tokens.begin(), tokens.end());
}

void LzEncoder::bar_last_entry(uint64_t size) {
  // An entry longer than what the buffer still holds is barred from position 0. cursor_ must still
  // be at the entry's end, so this has to run before the next encode_entry.
  const size_t from = size_t(std::min<uint64_t>(size, cursor_));
  if (from) barred_.emplace_back(cursor_ - from, cursor_);
}

void LzEncoder::encode_entry(uint64_t size, const std::vector<ModeSwitch>& switches, const ReadBytes& read,
                            const WriteBytes& write) {
  Bytes packed;
  BitWriter bits(packed);
  tokens_.clear();
  matches_ = 0;
  // Every entry starts with a zeroed history, solid or not.
  History history{};
  const size_t chunk = size_t(1) << options_.chunk_bits;
  uint64_t done = 0;
  while (done < size) {
    // Stops at the entry's end, because `read` serves this entry alone.
    const size_t lookahead = size_t(std::min<uint64_t>(size - done, chunk + kLookahead));
    fill(cursor_ + lookahead, read);
    const size_t entry_begin = size_t(cursor_ - done);  // may wrap below zero: only differences count
    const size_t chunk_end = collect_matches(cursor_, cursor_ + std::min<size_t>(lookahead, chunk), cursor_ + lookahead);
    parse_chunk(cursor_, chunk_end, entry_begin, switches, history);
    // collect_matches may have stopped early, so progress is counted by what was parsed, not by
    // the chunk size.
    done += chunk_end - cursor_;
    cursor_ = chunk_end;
    // Only full blocks go out; the rest waits for the next chunk's tokens. Of 70000 tokens, 65534
    // are sent and 4466 stay.
    emit(bits, tokens_.size() - tokens_.size() % kMaxBlockSymbols, switches);
    write(packed);
    packed.clear();
  }
  // No chunk takes a switch at the very end, since each one covers only places before its own end;
  // this also serves an empty entry.
  for (size_t k = 0; k < switches.size(); ++k)
    if (switches[k].at == size) tokens_.push_back({uint16_t(kModeSymbol), 0, uint32_t(k)});
  // Sends the last, partly filled block; with no tokens left it writes nothing.
  emit(bits, tokens_.size(), switches);
  bits.flush();
  write(packed);
}

void LzEncoder::emit(BitWriter& bits, size_t count, const std::vector<ModeSwitch>& switches) {
  for (size_t start = 0; start < count; start += kMaxBlockSymbols) {
    const size_t stop = std::min(count, start + kMaxBlockSymbols);
    // Counted anew for each block, as each carries its own codes.
    std::vector<uint32_t> main_freq(kMainSymbolsV2, 0), length_freq(kLengthSymbols, 0);
    for (size_t t = start; t < stop; ++t) {
      ++main_freq[tokens_[t].main];
      if (tokens_[t].main >= kFirstHistorySymbol && tokens_[t].main != kModeSymbol) ++length_freq[tokens_[t].length];
    }
    const HuffmanCode main(main_freq, kMaxCodeWidth), length(length_freq, kMaxCodeWidth);
    write_widths(bits, main.widths);
    write_widths(bits, length.widths);
    bits.write(uint32_t(stop - start), kSymbolCountBits);
    for (size_t t = start; t < stop; ++t) {
      const Token& token = tokens_[t];
      main.put(bits, token.main);
      // Tested first because the mode symbol lies above the distance symbols and would pass for
      // one.
      if (token.main == kModeSymbol) {
        const ModeSwitch& s = switches[token.extra];
        for (const auto& [value, width] : s.params) bits.write(value, width);
      } else if (token.main >= kFirstDistanceSymbol) {
        // The distance bits go out before the length code, the reverse of how the token's fields
        // are laid out.
        bits.write(token.extra, distance_extra_bits(token.main - kFirstDistanceSymbol));
        length.put(bits, token.length);
      } else if (token.main >= kFirstHistorySymbol) {
        length.put(bits, token.length);
      }
    }
  }
  // Counted here, before the sent tokens are erased, so that each is counted once over the entry's
  // calls.
  matches_ += size_t(std::count_if(tokens_.begin(), tokens_.begin() + std::ptrdiff_t(count),
                                   [](const Token& t) { return t.main >= kFirstHistorySymbol && t.main != kModeSymbol; }));
  tokens_.erase(tokens_.begin(), tokens_.begin() + std::ptrdiff_t(count));
}

Bytes encode_alone(const Bytes& data, const std::vector<ModeSwitch>& switches, LzOptions options) {
  // The window spans all the data, so every earlier byte is in reach; the minimum of 1 avoids an
  // empty window when there is no data.
  LzEncoder encoder(std::max<size_t>(data.size(), 1), data.size(), options);
  Bytes out;
  size_t at = 0;
  encoder.encode_entry(
      data.size(), switches,
      [&](uint8_t* to, size_t size) {
        // The encoder pulls the bytes in pieces, and `at` remembers where the next one starts.
        std::copy_n(data.begin() + std::ptrdiff_t(at), size, to);
        at += size;
      },
      [&](const Bytes& packed) { out.insert(out.end(), packed.begin(), packed.end()); });
  return out;
}

}  // namespace ace
