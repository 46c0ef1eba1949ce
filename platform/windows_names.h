// What Windows makes of a file name, wherever a name is checked: when packing
// a game and when extracting an archive.
#pragma once

#include <string_view>

namespace winnames {

// `text` equals `upper` (in capitals) when ASCII letter case is ignored.
constexpr bool EqualsIgnoringCase(std::string_view text, std::string_view upper) {
  if (text.size() != upper.size()) return false;
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i] >= 'a' && text[i] <= 'z' ? char(text[i] - 'a' + 'A') : text[i];
    if (c != upper[i]) return false;
  }
  return true;
}

// True when Windows opens a device, not a file, for this path component,
// whatever its extension and trailing spaces: CON, PRN, AUX, NUL, COM1..COM9,
// LPT1..LPT9, CONIN$ and CONOUT$, in any letter case.
// (No substr: the extraction library links no exception support.)
constexpr bool IsDeviceName(std::string_view component) {
  size_t length = 0;
  while (length < component.size() && component[length] != '.') ++length;
  while (length > 0 && component[length - 1] == ' ') --length;
  const std::string_view stem(component.data(), length);
  for (std::string_view device : {"CON", "PRN", "AUX", "NUL", "CONIN$", "CONOUT$"})
    if (EqualsIgnoringCase(stem, device)) return true;
  const std::string_view prefix(stem.data(), length < 3 ? length : 3);
  const bool numbered = length == 4 && stem[3] >= '1' && stem[3] <= '9';
  return numbered && (EqualsIgnoringCase(prefix, "COM") || EqualsIgnoringCase(prefix, "LPT"));
}

static_assert(IsDeviceName("con") && IsDeviceName("Lpt1.txt") && IsDeviceName("CONOUT$") && IsDeviceName("nul .a"));
static_assert(!IsDeviceName("CONSOLE") && !IsDeviceName("COM0") && !IsDeviceName("com10") && !IsDeviceName("x.con"));

}  // namespace winnames
