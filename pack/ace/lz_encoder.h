// The ACE 2.0 LZ77 coder: the symbols and their rules are those of
// ace/lz_format.h, which the reader follows too. Each block starts with the
// main and length code widths and a 15-bit count of its main symbols.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "ace/lz_format.h"
#include "pack/ace/match_finder.h"
#include "pack/bytes.h"

namespace pack {

inline constexpr unsigned kMainSymbols = ace::kMainSymbolsV2, kLengthSymbols = ace::kLengthSymbols;
inline constexpr unsigned kMaxCodeWidth = ace::kMaxCodeWidth;
inline constexpr unsigned kRepeatSymbol = ace::kFirstHistorySymbol, kDistanceSymbol = ace::kFirstDistanceSymbol;
inline constexpr unsigned kModeSymbol = ace::kModeSymbol;
inline constexpr unsigned kRecentDistances = ace::kHistorySymbols;
inline constexpr unsigned kBlockSymbolBits = ace::kSymbolCountBits;
inline constexpr unsigned kMaxMatchLength = kLengthSymbols - 1 + ace::new_distance_bonus(~0u);

// A mode switch, coded before the byte at `at`: the mode switch symbol and
// then the parameters (value, width in bits), the mode first. No match
// crosses `at`.
struct ModeSwitch {
  size_t at;
  std::vector<std::pair<uint32_t, unsigned>> params;
};

struct LzOptions {
  unsigned depth = 96;        // tree nodes visited per search
  unsigned niceLength = 200;  // matches this long are taken without weighing alternatives
  unsigned passes = 3;        // parses; each one prices symbols by the codes of the last
};

// Codes the entries of one solid stream, in order: they share the window
// (`data` holds every entry's bytes one after the other); each starts with
// the recent distances all zero.
class LzEncoder {
 public:
  LzEncoder(const Bytes& data, size_t window, LzOptions options = {});

  // The packed data of the entry data[begin, end); `switches` sorted by `at`,
  // which lies in [begin, end]; no match crosses one.
  Bytes EncodeEntry(size_t begin, size_t end, const std::vector<ModeSwitch>& switches = {});

  // Which symbols the last entry used, for reports.
  size_t Matches() const { return matches_; }

 private:
  struct Token {
    uint16_t main;
    uint16_t length;  // length code, for matches
    uint32_t extra;   // distance bits below the top one, or index into the switch list
  };
  struct Costs {
    std::array<uint32_t, kMainSymbols> main;
    std::array<uint32_t, kLengthSymbols> length;
  };
  using Recent = std::array<uint32_t, kRecentDistances>;

  void CollectMatches(size_t begin, size_t end);
  void Parse(size_t begin, size_t end, const Costs& costs, Recent& recent, std::vector<Token>& tokens) const;
  Bytes Emit(const std::vector<Token>& tokens, const std::vector<ModeSwitch>& switches) const;

  const Bytes& data_;
  size_t window_;
  LzOptions options_;
  MatchFinder finder_;
  size_t found_ = 0;  // positions handed to the finder so far
  size_t entryBegin_ = 0;
  std::vector<uint32_t> matchStart_;  // per position of the entry: its first match in matchList_
  std::vector<Match> matchList_;
  size_t matches_ = 0;
};

}  // namespace pack
