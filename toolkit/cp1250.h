// Windows-1250 texts written readably in UTF-8 source: "Telepítő"_1250 is the
// zero-terminated Windows-1250 byte string, converted at compile time. A letter
// outside the table below stops the build instead of turning into a wrong byte.
#pragma once

#include <array>
#include <cstddef>
#include <string_view>

namespace tk {

namespace cp1250 {

struct Mapping {
  char32_t code_point;
  unsigned char byte;
};

// The accented letters of Hungarian (and the few others the texts use); every
// one sits at the same byte in Windows-1250 and ISO 8859-2.
inline constexpr Mapping kLetters[] = {
    {U'Á', 0xC1}, {U'É', 0xC9}, {U'Í', 0xCD}, {U'Ó', 0xD3}, {U'Ö', 0xD6}, {U'Ő', 0xD5},
    {U'Ú', 0xDA}, {U'Ü', 0xDC}, {U'Ű', 0xDB}, {U'á', 0xE1}, {U'é', 0xE9}, {U'í', 0xED},
    {U'ó', 0xF3}, {U'ö', 0xF6}, {U'ő', 0xF5}, {U'ú', 0xFA}, {U'ü', 0xFC}, {U'ű', 0xFB},
};

// Decodes the UTF-8 sequence at s[i], advancing i.
consteval char32_t NextCodePoint(const char* s, std::size_t& i) {
  auto byte = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
  unsigned char lead = byte(i);
  if (lead < 0x80) return ++i, lead;
  int extra = lead >= 0xF0 ? 3 : lead >= 0xE0 ? 2 : lead >= 0xC0 ? 1 : -1;
  if (extra < 0) throw "not UTF-8";
  char32_t cp = lead & (0x3F >> extra);
  for (int k = 1; k <= extra; ++k) {
    if ((byte(i + k) & 0xC0) != 0x80) throw "not UTF-8";
    cp = (cp << 6) | (byte(i + k) & 0x3F);
  }
  i += extra + 1;
  return cp;
}

consteval unsigned char Encode(char32_t cp) {
  if (cp < 0x80) return static_cast<unsigned char>(cp);
  for (const Mapping& m : kLetters)
    if (m.code_point == cp) return m.byte;
  throw "letter missing from the Windows-1250 table";
}

// A string literal as a template argument.
template <std::size_t N>
struct Literal {
  char utf8[N];
  consteval Literal(const char (&s)[N]) {
    for (std::size_t i = 0; i < N; ++i) utf8[i] = s[i];
  }
  consteval std::size_t EncodedLength() const {
    std::size_t n = 0;
    for (std::size_t i = 0; i + 1 < N; ++n) NextCodePoint(utf8, i);
    return n;
  }
};

template <Literal S>
consteval auto EncodeLiteral() {
  std::array<char, S.EncodedLength() + 1> out{};
  std::size_t o = 0;
  for (std::size_t i = 0; i + 1 < sizeof(S.utf8);) out[o++] = static_cast<char>(Encode(NextCodePoint(S.utf8, i)));
  return out;
}

template <Literal S>
inline constexpr auto kEncoded = EncodeLiteral<S>();

}  // namespace cp1250

template <cp1250::Literal S>
constexpr const char* operator""_1250() {
  return cp1250::kEncoded<S>.data();
}

static_assert(std::string_view("Telepítő ű Ü"_1250) == "Telep\xEDt\xF5 \xFB \xDC");

}  // namespace tk
