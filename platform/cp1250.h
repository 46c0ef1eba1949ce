// Windows-1250, the code page of the Hungarian systems the game targets: the
// one table of the letters our texts use and the UTF-8 reading that the
// compile-time texts of the installer and the packer's run-time conversion
// both build on. Texts are written in UTF-8 in the sources.
#pragma once

#include <cstddef>

namespace cp1250 {

struct Mapping {
  char32_t code_point;
  unsigned char byte;
};

// The accented letters of Hungarian and the few signs the game's texts use.
inline constexpr Mapping kLetters[] = {
    {U'Á', 0xC1}, {U'É', 0xC9}, {U'Í', 0xCD}, {U'Ó', 0xD3}, {U'Ö', 0xD6}, {U'Ő', 0xD5}, {U'Ú', 0xDA},
    {U'Ü', 0xDC}, {U'Ű', 0xDB}, {U'á', 0xE1}, {U'é', 0xE9}, {U'í', 0xED}, {U'ó', 0xF3}, {U'ö', 0xF6},
    {U'ő', 0xF5}, {U'ú', 0xFA}, {U'ü', 0xFC}, {U'ű', 0xFB}, {U'©', 0xA9}, {U'–', 0x96}, {U'„', 0x84},
    {U'”', 0x94},
};

// Decodes the UTF-8 sequence at s[i] (of `size` bytes), advancing i. Returns
// a value above U+10FFFF for a byte that does not start a sequence.
constexpr char32_t NextCodePoint(const char* s, std::size_t size, std::size_t& i) {
  auto byte = [&](std::size_t k) { return k < size ? static_cast<unsigned char>(s[k]) : 0u; };
  const unsigned char lead = byte(i);
  if (lead < 0x80) return ++i, lead;
  const int extra = lead >= 0xF0 ? 3 : lead >= 0xE0 ? 2 : lead >= 0xC0 ? 1 : -1;
  if (extra < 0) return ++i, 0x110000;
  char32_t cp = lead & (0x3F >> extra);
  for (int k = 1; k <= extra; ++k) {
    if ((byte(i + k) & 0xC0) != 0x80) return i += k, 0x110000;
    cp = (cp << 6) | (byte(i + k) & 0x3F);
  }
  i += extra + 1;
  return cp;
}

// The Windows-1250 byte of `cp`, or -1 when the table has no such letter.
constexpr int ByteOf(char32_t cp) {
  if (cp < 0x80) return int(cp);
  for (const Mapping& m : kLetters)
    if (m.code_point == cp) return m.byte;
  return -1;
}

}  // namespace cp1250
