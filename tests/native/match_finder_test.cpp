// The writer's match finder: every match it lists must really be there, the
// way the encoder drives it (solid entries, each searched only up to its own
// end, in a buffer that slides).
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "ace/encode/match_finder.h"

namespace {

using ace::Match;
using ace::MatchFinder;

// Runs of a few byte values in entries of `minEntry`..`maxEntry` bytes: many
// positions agree with earlier ones right up to their entry's end, which is
// where a search cut short by the end meets a tree built on longer looks.
std::vector<uint8_t> Runs(size_t size, uint32_t seed) {
  std::mt19937 rng(seed);
  std::vector<uint8_t> b;
  while (b.size() < size) {
    const uint8_t v = uint8_t(rng() % 3 == 0 ? 0xFF : 0);
    b.insert(b.end(), 1 + rng() % 4, v);
  }
  b.resize(size);
  return b;
}

struct Case {
  const char* what;
  size_t minEntry, maxEntry;
  unsigned depth;
};

TEST(MatchFinder, ListsOnlyRealMatchesAcrossEntryEnds) {
  constexpr unsigned kMaxLength = 258;
  const Case cases[] = {
      {"tiny entries, shallow", 1, 40, 4},
      {"small entries, deep", 20, 600, 96},
      {"entries around the longest match", 200, 300, 16},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::vector<uint8_t> data = Runs(200'000, 7);
    MatchFinder finder(data.data(), data.size(), data.size(), kMaxLength, c.depth);
    std::mt19937 rng(11);
    std::vector<Match> matches;
    size_t wrong = 0, listed = 0;
    for (size_t entry = 0; entry < data.size();) {
      const size_t end = std::min(data.size(), entry + c.minEntry + rng() % (c.maxEntry - c.minEntry + 1));
      for (size_t pos = entry; pos < end; ++pos) {
        matches.clear();
        finder.find(pos, end, matches);
        for (const Match& m : matches) {
          ++listed;
          const bool inside = m.offset >= 1 && m.offset <= pos && pos + m.length <= end;
          if (!inside || !std::equal(data.begin() + long(pos), data.begin() + long(pos + m.length),
                                     data.begin() + long(pos - m.offset)))
            ++wrong;
        }
      }
      entry = end;
    }
    EXPECT_GT(listed, 100'000u);
    EXPECT_EQ(wrong, 0u);
  }
}

}  // namespace
