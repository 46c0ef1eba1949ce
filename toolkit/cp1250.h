// Windows-1250 texts written readably in UTF-8 source: "Telepítő"_1250 is the
// zero-terminated Windows-1250 byte string, converted at compile time. A letter
// outside the code page's table stops the build instead of turning into a
// wrong byte.
#pragma once

#include <array>
#include <cstddef>
#include <string_view>

#include "platform/cp1250.h"

namespace tk {

namespace cp1250 {

using ::cp1250::NextCodePoint;

consteval unsigned char Encode(char32_t cp) {
  const int byte = ::cp1250::ByteOf(cp);
  if (byte < 0) throw "letter missing from the Windows-1250 table";
  return static_cast<unsigned char>(byte);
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
    for (std::size_t i = 0; i + 1 < N; ++n) NextCodePoint(utf8, N - 1, i);
    return n;
  }
};

template <Literal S>
consteval auto EncodeLiteral() {
  std::array<char, S.EncodedLength() + 1> out{};
  std::size_t o = 0;
  for (std::size_t i = 0; i + 1 < sizeof(S.utf8);) out[o++] = static_cast<char>(Encode(NextCodePoint(S.utf8, sizeof(S.utf8) - 1, i)));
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
