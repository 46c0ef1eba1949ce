// Texts are written in UTF-8 in the sources and shipped in Windows-1250, the
// code page of the Hungarian systems the game targets.
#pragma once

#include <string>
#include <string_view>

#include "platform/cp1250.h"

namespace pack {

// Converts ASCII and the letters of the code page's table; anything else
// becomes '?'.
inline std::string Cp1250FromUtf8(std::string_view text) {
  std::string out;
  for (size_t i = 0; i < text.size();) {
    const int byte = cp1250::ByteOf(cp1250::NextCodePoint(text.data(), text.size(), i));
    out += byte < 0 ? '?' : char(byte);
  }
  return out;
}

}  // namespace pack
