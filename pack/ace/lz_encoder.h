// The ACE 2.0 LZ77 coder. Symbols of the main code: 0..255 literals; 256..259
// a match at one of the four most recent distances (length code + 2, or + 3
// for the older two); 260..282 a match at a new distance d (the offset minus
// one) of b = symbol - 260 bits, the top bit implied and b - 1 bits following
// (d = b for b < 2), its length code + 2, one more when d > 255 and another
// when d > 8191; 283 a switch of mode with its parameters. A length code
// (0..255, from the length code) follows every match symbol. Each block starts
// with the main and length code widths and a 15-bit count of its main symbols.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "pack/ace/match_finder.h"
#include "pack/bytes.h"

namespace pack {

inline constexpr unsigned kMainSymbols = 284, kLengthSymbols = 256, kMaxCodeWidth = 11;
inline constexpr unsigned kRepeatSymbol = 256, kDistanceSymbol = 260, kModeSymbol = 283;
inline constexpr unsigned kRecentDistances = 4;
inline constexpr unsigned kBlockSymbolBits = 15;
inline constexpr unsigned kMaxMatchLength = 259;

// A mode switch, coded before the byte at `at`: symbol 283 and then the
// parameters, each `bits` wide. Without parameters it only keeps matches from
// crossing `at` (where a filtered block ends by itself).
// A mode with a coder of its own (SOUND) produces the next `covers` bytes
// itself from `block`, `blockBits` bits that follow the parameters.
struct ModeSwitch {
  size_t at;
  std::vector<std::pair<uint32_t, unsigned>> params;
  size_t covers = 0;
  Bytes block;
  uint64_t blockBits = 0;
};

struct LzOptions {
  unsigned depth = 96;        // tree nodes visited per search
  unsigned niceLength = 200;  // matches this long are taken without weighing alternatives
  unsigned passes = 3;        // parses; each one prices symbols by the codes of the last
};

// Codes the entries of one solid stream, in order: they share the window
// (`data` holds every entry's bytes one after the other) and the recent
// distances.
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
  Recent recent_ = {0, 0, 0, 0};
  size_t matches_ = 0;
};

}  // namespace pack
