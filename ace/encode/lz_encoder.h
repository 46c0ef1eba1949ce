// The ACE 2.0 LZ77 coder: the symbols and their rules are those of
// ace/format/lz_format.h, which the reader follows too. Each block starts with the
// main and length code widths and a 15-bit count of its main symbols.
//
// The encoder keeps only a window of the solid stream: it pulls each entry's
// bytes as it goes and parses them a chunk at a time, so its memory is set by
// the window and the chunk, never by the input.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "ace/format/lz_format.h"
#include "ace/encode/bit_writer.h"
#include "ace/encode/match_finder.h"
#include "ace/encode/bytes.h"

namespace ace {

// A mode switch, coded before the byte at `at` (counted from the entry's
// start): the mode switch symbol and then the parameters (value, width in
// bits), the mode first. No match crosses `at`.
struct ModeSwitch {
  size_t at;
  std::vector<std::pair<uint32_t, unsigned>> params;
};

struct LzOptions {
  unsigned depth = 96;        // tree nodes visited per search
  unsigned nice_length = 200;  // matches this long are taken without weighing alternatives
  unsigned passes = 3;        // parses; each one prices symbols by the codes of the last
  unsigned chunk_bits = 18;    // positions parsed at once (log2)
};

// The encoder was about to send a symbol that does not stand for the bytes it
// holds: a fault of the writer itself, `position` bytes into the entry.
class MatchFault : public std::logic_error {
 public:
  MatchFault(const std::string& what, uint64_t position) : std::logic_error(what), position(position) {}
  uint64_t position;
};

// A symbol as it will be sent: a literal byte, a match (its length code and,
// for a new distance, the distance bits below the top one) or a mode switch
// (`extra` indexes the entry's switch list).
struct Token {
  uint16_t main;
  uint16_t length;
  uint32_t extra;
};
// The recent distances, most recent first.
using History = std::array<uint32_t, kHistorySymbols>;

// Stretches of the buffer no match may copy from, as [begin, end) positions,
// sorted and apart: the bytes of stored entries. The reader keeps them in its
// dictionary and counts them in every distance after them (archives of the
// original archiver show both), but none shows a match that copies from them.
using Stretches = std::vector<std::pair<size_t, size_t>>;
// How many of the `length` bytes from `source` on a match may copy: those
// before the first stretch it meets.
size_t copyable_length(const Stretches& barred, size_t source, size_t length);

// Where a run of tokens stands, for checking it.
struct TokenPlace {
  const uint8_t* data;      // the bytes, indexed by position
  size_t begin, end;        // the positions the tokens stand for
  size_t entry_begin;        // the entry's first position (it may lie before the buffer's start)
  size_t window;            // the dictionary's size
  const std::vector<ModeSwitch>& switches;
  const Stretches& barred;
};
// Reads `tokens` as the reader will, from `history` on: each literal and each
// match must give back the bytes at its place, each match from within the
// dictionary and the bytes before it and from no barred stretch, each switch
// at its place; they must cover [begin, end) and leave the history at
// `after`. Throws MatchFault at the first that does not.
void check_tokens(const std::vector<Token>& tokens, const TokenPlace& place, History history, const History& after);

// Fills `to` with the entry's next `size` bytes.
using ReadBytes = std::function<void(uint8_t* to, size_t size)>;
// Takes packed bytes as they are made.
using WriteBytes = std::function<void(const Bytes& packed)>;

// Codes the entries of one solid stream, in order: they share the window;
// each starts with the recent distances all zero.
class LzEncoder {
 public:
  // `window`: the dictionary size; `total`: the stream's size, when smaller
  // than the window it bounds the buffer.
  LzEncoder(size_t window, uint64_t total, LzOptions options = {});

  // Packs the next `size` bytes of the stream, pulled through `read`, into
  // `write`. `switches` sorted by `at`, which lies in [0, size].
  void encode_entry(uint64_t size, const std::vector<ModeSwitch>& switches, const ReadBytes& read,
                   const WriteBytes& write);

  // The entry just encoded goes into the archive stored instead: no later
  // match may copy from its `size` bytes.
  void bar_last_entry(uint64_t size);

  // Symbols of the last entry that were matches, for reports.
  size_t matches() const { return matches_; }

 private:
  struct Costs {
    std::array<uint32_t, kMainSymbolsV2> main;
    std::array<uint32_t, kLengthSymbols> length;
  };

  void fill(size_t until, const ReadBytes& read);
  // Lists the matches from `begin` on, comparing nothing at or past
  // `look_end`; returns where it stopped: `end`, or sooner when the chunk
  // holds too many matches.
  size_t collect_matches(size_t begin, size_t end, size_t look_end);
  void parse_chunk(size_t begin, size_t end, size_t entry_begin, const std::vector<ModeSwitch>& switches,
                  History& history);
  Costs first_costs(size_t begin, size_t end) const;
  void parse(size_t begin, size_t end, const Costs& costs, History& history, std::vector<Token>& tokens);
  // Sends the first `count` parsed tokens in blocks.
  void emit(BitWriter& bits, size_t count, const std::vector<ModeSwitch>& switches);

  size_t window_;
  LzOptions options_;
  Bytes buffer_;       // the window behind the current position and what lies ahead
  size_t filled_ = 0;  // bytes of buffer_ read so far
  MatchFinder finder_;
  size_t found_ = 0;   // positions handed to the finder so far
  size_t cursor_ = 0;  // the next position to parse
  size_t chunk_begin_ = 0;
  std::vector<uint32_t> match_start_;  // per position of the chunk: its first match in matchList_
  std::vector<Match> match_list_;
  std::vector<Token> tokens_;  // parsed, not yet sent
  // The parse's graph, a node per position of the chunk. Kept from chunk to
  // chunk: some heaps (Windows') give a block this large fresh pages from the
  // system each time, and touching them cost as much as the parse itself.
  struct ParseNode {
    uint32_t cost;
    uint16_t length;   // of the step that reached it; 1 for a literal
    uint8_t kind;      // 0 literal, 1..4 repeat k + 1, 5 new distance
    uint32_t distance;
    History history;
  };
  std::vector<ParseNode> nodes_;
  Stretches barred_;
  size_t matches_ = 0;
};

// Packs `data` alone as one entry, for trials.
Bytes encode_alone(const Bytes& data, const std::vector<ModeSwitch>& switches, LzOptions options);

}  // namespace ace
