/*
 * Makes archive text printable by walking it one UTF-8 sequence at a time, copying what is visible
 * and escaping the rest.
 */
#include "tools/pkr/terminal_text.h"

#include <cstdio>

namespace pkrtool {

bool is_hidden_character(uint32_t c) {
  if (c < 0x20 || (c >= 0x7F && c <= 0x9F)) return true;
  if (c < 0xAD) return false;
  return c == 0xAD || c == 0x61C || c == 0x180E || (c >= 0x200B && c <= 0x200F) || (c >= 0x2028 && c <= 0x202E) ||
         (c >= 0x2060 && c <= 0x206F) || c == 0xFEFF || (c >= 0xFFF9 && c <= 0xFFFB) || c == 0x110BD ||
         c == 0x110CD || (c >= 0x1D173 && c <= 0x1D17A) || (c >= 0xE0000 && c <= 0xE007F);
}

uint32_t decode_utf8(const std::string& s, size_t i, size_t& length) {
  const unsigned char lead = s[i];
  length = 0;
  // NUL also decodes to 0, so callers must test the length, not the returned value, for failure.
  if (lead < 0x80) return length = 1, lead;
  const size_t n = (lead >> 5) == 6 ? 2 : (lead >> 4) == 14 ? 3 : (lead >> 3) == 30 ? 4 : 0;
  if (n == 0 || i + n > s.size()) return 0;
  // The mask keeps the lead byte's payload bits: C3 A9 gives 3, then 3 << 6 | 0x29 = 0xE9.
  uint32_t c = lead & (0x7F >> n);
  for (size_t k = 1; k < n; ++k) {
    const unsigned char next = s[i + k];
    if ((next >> 6) != 2) return 0;
    c = c << 6 | (next & 0x3F);
  }
  const uint32_t shortest[] = {0, 0, 0x80, 0x800, 0x10000};
  // Rejects overlong forms: C0 AF would decode to 0x2F, below the 0x80 that two bytes need.
  if (c < shortest[n] || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return 0;
  length = n;
  return c;
}

std::string terminal_text(const std::string& utf8) {
  std::string out;
  out.reserve(utf8.size());
  for (size_t i = 0; i < utf8.size();) {
    size_t n;
    const uint32_t c = decode_utf8(utf8, i, n);
    char escape[16];
    // A bad byte advances by one only, so decoding resumes at the very next byte.
    if (n == 0 || (n == 1 && is_hidden_character(c))) {
      std::snprintf(escape, sizeof escape, "\\x%02X", static_cast<unsigned char>(utf8[i]));
      out += escape;
      ++i;
      continue;
    }
    if (is_hidden_character(c)) {
      std::snprintf(escape, sizeof escape, c > 0xFFFF ? "\\U%08X" : "\\u%04X", unsigned(c));
      out += escape;
    } else {
      out.append(utf8, i, n);
      const char after = i + 1 < utf8.size() ? utf8[i + 1] : '\0';
      // The literal text \x1B comes out as \\x1B, while a real ESC shows as \x1B.
      if (c == '\\' && (after == '\\' || after == 'x' || after == 'u' || after == 'U')) out += '\\';
    }
    i += n;
  }
  return out;
}

}  // namespace pkrtool
