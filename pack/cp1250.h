// Texts are written in UTF-8 in the sources and shipped in Windows-1250, the
// code page of the Hungarian systems the game targets.
#pragma once

#include <string>
#include <string_view>

namespace pack {

// Converts ASCII and the Hungarian letters; anything else becomes '?'.
inline std::string Cp1250FromUtf8(std::string_view text) {
  struct Letter { char32_t code; char byte; };
  static constexpr Letter kLetters[] = {
      {U'á', '\xE1'}, {U'é', '\xE9'}, {U'í', '\xED'}, {U'ó', '\xF3'}, {U'ö', '\xF6'}, {U'ő', '\xF5'},
      {U'ú', '\xFA'}, {U'ü', '\xFC'}, {U'ű', '\xFB'}, {U'Á', '\xC1'}, {U'É', '\xC9'}, {U'Í', '\xCD'},
      {U'Ó', '\xD3'}, {U'Ö', '\xD6'}, {U'Ő', '\xD5'}, {U'Ú', '\xDA'}, {U'Ü', '\xDC'}, {U'Ű', '\xDB'},
      {U'©', '\xA9'}, {U'–', '\x96'}, {U'„', '\x84'}, {U'”', '\x94'}};
  std::string out;
  for (size_t i = 0; i < text.size();) {
    const unsigned char lead = text[i];
    if (lead < 0x80) {
      out += char(lead);
      ++i;
      continue;
    }
    const size_t length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : 2;
    char32_t code = lead & (0x7F >> length);
    for (size_t k = 1; k < length && i + k < text.size(); ++k) code = code << 6 | (text[i + k] & 0x3F);
    char byte = '?';
    for (const Letter& l : kLetters)
      if (l.code == code) byte = l.byte;
    out += byte;
    i += length;
  }
  return out;
}

}  // namespace pack
