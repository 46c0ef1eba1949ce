// The packer's run-time conversion to Windows-1250: every letter of the table
// comes out as its byte, and text the code page cannot hold does not pass as
// something else.
#include <gtest/gtest.h>

#include "tools/common/cp1250.h"

TEST(Cp1250, LettersOfTheTableAndWhatItLacks) {
  const struct {
    const char* utf8;
    const char* cp1250;
  } cases[] = {
      {"Telepítő", "Telep\xEDt\xF5"},
      {"ÁÉÍÓÖŐÚÜŰ áéíóöőúüű", "\xC1\xC9\xCD\xD3\xD6\xD5\xDA\xDC\xDB \xE1\xE9\xED\xF3\xF6\xF5\xFA\xFC\xFB"},
      {"© – „idézet”", "\xA9 \x96 \x84id\xE9zet\x94"},
      {"€ ß", "? ?"},           // not in the table
      {"a\xC3", "a?"},          // a sequence cut off by the end
      {"\x80x", "?x"},          // a byte that starts no sequence
  };
  for (const auto& c : cases) EXPECT_EQ(pack::Cp1250FromUtf8(c.utf8), c.cp1250) << c.utf8;
}
