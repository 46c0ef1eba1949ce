// The writer's last check on what it sends: every symbol read as the reader
// will read it must give back the bytes it stands for. Each case spoils one
// thing in a run of symbols that is right, and the check must name the
// position where it goes wrong.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "ace/encode/lz_encoder.h"

namespace {

using ace::Token;

Token Literal(char c) { return {uint16_t(uint8_t(c)), 0, 0}; }

// A match at a new distance, coded as the format has it: the class b of the
// distance picks the symbol, the bits below its top one follow.
Token NewMatch(uint32_t distance, unsigned length) {
  const unsigned b = ace::distance_class(distance);
  return {uint16_t(ace::kFirstDistanceSymbol + b), uint16_t(length - ace::new_distance_bonus(distance)),
          b < 2 ? 0 : distance - (1u << (b - 1))};
}

Token Repeat(unsigned k, unsigned length) {
  return {uint16_t(ace::kFirstHistorySymbol + k), uint16_t(length - ace::history_bonus(k)), 0};
}

Token Switch(uint32_t index) { return {uint16_t(ace::kModeSymbol), 0, index}; }

const std::string kData = "0123456789" "0123456789" "0123";

// Ten literals, the ten again from 10 back, then four at the same distance.
std::vector<Token> GoodRun() {
  std::vector<Token> t;
  for (char c : kData.substr(0, 10)) t.push_back(Literal(c));
  t.push_back(NewMatch(9, 10));
  t.push_back(Repeat(0, 4));
  return t;
}

struct Case {
  const char* what;
  std::vector<Token> tokens = GoodRun();
  size_t window = 1024;
  ace::Stretches barred = {};
  ace::History after = {9, 0, 0, 0};
  std::vector<ace::ModeSwitch> switches = {};
  std::optional<uint64_t> faultAt = std::nullopt;  // none: the run is right
};

std::vector<Case> Cases() {
  std::vector<Case> cases;
  cases.push_back({"the run as it is"});
  cases.push_back({"a stored stretch the run does not copy from", GoodRun(), 1024, {{20, 24}}});
  cases.push_back({"a switch at its place", GoodRun(), 1024, {}, {9, 0, 0, 0}, {{3, {}}}});
  cases.back().tokens.insert(cases.back().tokens.begin() + 3, Switch(0));

  Case c{"a literal that is not its byte"};
  c.tokens[4] = Literal('5');
  c.faultAt = 4;
  cases.push_back(c);

  c = {"a match from a distance whose bytes differ"};
  c.tokens[10] = NewMatch(8, 10);
  c.after = {8, 0, 0, 0};
  c.faultAt = 10;
  cases.push_back(c);

  c = {"a repeat of the wrong distance in the history"};
  c.tokens[11] = Repeat(1, 4);
  c.after = {0, 9, 0, 0};
  c.faultAt = 20;
  cases.push_back(c);

  c = {"a match reaching before the first byte"};
  c.tokens = {NewMatch(0, 2)};
  c.faultAt = 0;
  cases.push_back(c);

  c = {"a match from farther than the dictionary"};
  c.window = 9;
  c.faultAt = 10;
  cases.push_back(c);

  c = {"a match past the end"};
  c.tokens.back() = Repeat(0, 5);
  c.faultAt = 20;
  cases.push_back(c);

  c = {"symbols that stop short"};
  c.tokens.pop_back();
  c.faultAt = 20;
  cases.push_back(c);

  c = {"a history other than the parse's"};
  c.after = {0, 0, 0, 0};
  c.faultAt = 24;
  cases.push_back(c);

  c = {"distance bits wider than their class"};
  c.tokens[10].extra += 1u << (ace::distance_class(9) - 1);
  c.faultAt = 10;
  cases.push_back(c);

  c = {"a match copying from a stored stretch"};
  c.barred = {{5, 6}};
  c.faultAt = 10;
  cases.push_back(c);

  c = {"a switch away from its place"};
  c.switches = {{4, {}}};
  c.tokens.insert(c.tokens.begin() + 3, Switch(0));
  c.faultAt = 3;
  cases.push_back(c);
  return cases;
}

TEST(LzCheck, EveryWrongSymbolIsCaughtWhereItIs) {
  const auto* data = reinterpret_cast<const uint8_t*>(kData.data());
  for (const Case& c : Cases()) {
    SCOPED_TRACE(c.what);
    const ace::TokenPlace place{data, 0, kData.size(), 0, c.window, c.switches, c.barred};
    std::optional<uint64_t> faultAt;
    try {
      ace::check_tokens(c.tokens, place, {}, c.after);
    } catch (const ace::MatchFault& fault) {
      faultAt = fault.position;
    }
    EXPECT_EQ(faultAt, c.faultAt);
  }
}

TEST(LzCheck, CopyableLengthStopsAtStoredStretches) {
  const ace::Stretches barred = {{10, 20}, {30, 31}};
  struct {
    size_t source, length, copyable;
  } const cases[] = {
      {0, 5, 5}, {0, 10, 10}, {0, 11, 10}, {5, 100, 5}, {10, 4, 0}, {19, 4, 0},
      {20, 10, 10}, {20, 11, 10}, {31, 1000, 1000},
  };
  for (const auto& c : cases)
    EXPECT_EQ(ace::copyable_length(barred, c.source, c.length), c.copyable) << c.source << " " << c.length;
  EXPECT_EQ(ace::copyable_length({}, 7, 300), 300u);
}

}  // namespace
