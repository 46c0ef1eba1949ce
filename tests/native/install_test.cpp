/*
 * Checks the small rules of the installation run against fixed inputs and expected results: bar
 * position, number text, result messages, the limit on the folder's length and the shown file
 * name. The tests call plain functions, share nothing but two constants and can run in any order.
 * The rules meet in one place: the message for a code without a text of its own carries the number
 * as NumberToText writes it.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>

#include "app/install_rules.h"
#include "links/paths.h"

namespace {

// Both ends of the range, where negating, scaling or adding one no longer fits in 32 bits.
constexpr int32_t kMin = std::numeric_limits<int32_t>::min();
constexpr int32_t kMax = std::numeric_limits<int32_t>::max();

// The expected values follow 1 + 96 * processed / total, the quotient rounded half to even: 1 of 3
// gives 32, so 33; 200 of 100 gives 192, so 193. A result too large for int32_t stays at its
// maximum, and a zero or negative argument gives 1.
TEST(InstallProgress, PositionFromTotalAndProcessed) {
  struct Case {
    int32_t total, processed, position;
  } cases[] = {
      {0, 0, 1},        {0, 50, 1},         {100, 0, 1},        // nothing to show yet
      {192, 1, 1},                                               // 0.5 rounds down to the even 0
      {64, 1, 3},                                                // 1.5 rounds up to the even 2
      {64, 3, 5},                                                // 4.5 rounds down to the even 4
      {64, 5, 9},                                                // 7.5 rounds up to the even 8
      {100, 50, 49},    {3, 1, 33},         {3, 2, 65},
      {100, 100, 97},   {kMax, kMax, 97},   {1, 1, 97},          // done
      {-5, 3, 1},       {5, -3, 1},         {kMin, kMin, 1},     // negative counts show nothing done
      {100, 200, 193},                                           // past the total the bar clips
      {1, kMax, kMax},                                           // far past it: no overflow
  };
  for (const Case& c : cases)
    EXPECT_EQ(ProgressPosition(c.total, c.processed), c.position) << c.total << " / " << c.processed;
}

TEST(InstallProgress, PositionNeverFallsAsWorkGoesOn) {
  const int32_t total = 3'700'000;
  int32_t last = ProgressPosition(total, 0);
  // One position spans about 38,500 units, so many steps of 997 land on the same one; equal
  // neighbours are therefore accepted. The last step stops at 3,699,867, which is why the full
  // total is checked separately below.
  for (int32_t done = 0; done <= total; done += 997) {
    const int32_t position = ProgressPosition(total, done);
    ASSERT_GE(position, last) << done;
    last = position;
  }
  EXPECT_EQ(ProgressPosition(total, total), 97);
}

TEST(InstallText, NumberToText) {
  EXPECT_EQ(NumberToText(0), "0");
  EXPECT_EQ(NumberToText(2), "2");
  EXPECT_EQ(NumberToText(10), "10");
  EXPECT_EQ(NumberToText(-1), "-1");
  EXPECT_EQ(NumberToText(-40960), "-40960");
  EXPECT_EQ(NumberToText(kMax), "2147483647");
  // The minimum has no positive counterpart in int32_t, so a conversion that negates first would
  // overflow here.
  EXPECT_EQ(NumberToText(kMin), "-2147483648");
}

// Codes 3, 5 and 9 share one text; only the suffix in the title tells them apart.
TEST(InstallResult, KnownCodesEndTheProgramWithTheirMessage) {
  const std::string damaged = "Megs\xE9r\xFClt a telep\xEDt\xF5, k\xE9rlek t\xF6ltsd le \xFAjra !";
  struct Case {
    int32_t code;
    std::string text, title;
  } cases[] = {
      {1, "Nincs eleg mem\xF3ria ...", "Morvik - Hiba ..."},
      {3, damaged, "Morvik - Hiba ... (EFound)"},
      {4, "Megtelt a lemez, k\xE9rlek szabad\xEDts fel helyet, vagy instal\xE1ld m\xE1shova.", "Morvik - Hiba ..."},
      {5, damaged, "Morvik - Hiba ... (EOpen)"},
      {6, "Olvas\xE1si hiba ...", "Morvik - Hiba ..."},
      {7, "\xCDr\xE1si hiba ...", "Morvik - Hiba ..."},
      {9, damaged, "Morvik - Hiba ... (ECRC)"},
  };
  for (const Case& c : cases) {
    const ResultMessage message = MessageForResult(c.code);
    EXPECT_EQ(message.text, c.text) << c.code;
    EXPECT_EQ(message.title, c.title) << c.code;
    EXPECT_TRUE(message.endsProgram) << c.code;
  }
}

TEST(InstallResult, SuccessShowsNothing) {
  const ResultMessage message = MessageForResult(0);
  EXPECT_EQ(message.text, "");
  EXPECT_FALSE(message.endsProgram);
}

TEST(InstallResult, OtherCodesAreShownWithTheirNumberAndTheRunGoesOn) {
  // 2 and 8 are gaps between the known codes, 10 lies just past them.
  for (int32_t code : {2, 8, 10, 255, -1, kMin, kMax}) {
    const ResultMessage message = MessageForResult(code);
    EXPECT_EQ(message.text, "Unknow error ! (" + NumberToText(code) + ")");
    EXPECT_EQ(message.title, "Morvik - Installator");
    EXPECT_FALSE(message.endsProgram) << code;
  }
}

// The run's longest own path below the folder must stay within what the
// system's ANSI calls take (MAX_PATH with its terminating zero).
TEST(InstallFolder, TheRunsLongestPathFitsTheAnsiCalls) {
  EXPECT_TRUE(FolderFitsPaths(""));
  EXPECT_TRUE(FolderFitsPaths("C:\\Program Files\\Morvik"));
  // 234 characters, 25 for the path below and the terminating zero make 260, so 235 is the first
  // length refused.
  const std::string longest(234, 'a');
  EXPECT_TRUE(FolderFitsPaths(longest));
  EXPECT_EQ((longest + "\\Themes\\indian\\music_1.it").size() + 1, 260u);
  EXPECT_FALSE(FolderFitsPaths(longest + "a"));
}

TEST(InstallProgress, ShownNameIsTheLastPartOfTheEntryName) {
  struct Case {
    const char *entry, *shown;
  } cases[] = {
      {"Themes\\City\\music_1.IT", "music_1.IT"},
      {"SETUP.EXE", "SETUP.EXE"},
      {"C:x", "x"},
      {"a:b\\c", "c"},
      {"Samples\\", ""},
      {"", ""},
  };
  // The cut falls after the last backslash or colon, whichever comes later; a name ending in one
  // shows as empty.
  for (const Case& c : cases) EXPECT_EQ(FilePart(c.entry), c.shown) << c.entry;
}

}  // namespace
