// Text from an archive (entry names, the authenticity string) as it may reach
// a terminal. A name is the archive maker's to choose: ESC, CR, BS or a bidi
// override in it would move the cursor, erase lines or reorder what the user
// reads, and a newline would forge a line of the listing.
#pragma once

#include <cstdint>
#include <string>

namespace pkrtool {

// True for a character no name shows as itself: C0 and C1 controls, DEL,
// the line and paragraph separators, and format characters (bidi embeddings,
// overrides and isolates, zero-width characters, the byte order mark, tags).
bool is_hidden_character(uint32_t c);

// The UTF-8 text with each hidden character written \uXXXX (\UXXXXXXXX above
// U+FFFF, \xHH for one byte below U+0080), and each byte that starts no UTF-8
// sequence written \xHH. A backslash stays one, as in Windows' folder names,
// unless it is followed by a backslash, `x`, `u` or `U`: then it is written
// twice, so that what is shown reads back to one name only.
std::string terminal_text(const std::string& utf8);

// The code point of the UTF-8 sequence at s[i] and its length; length 0
// when no valid sequence (shortest form, no surrogate) starts there.
uint32_t decode_utf8(const std::string& s, size_t i, size_t& length);

}  // namespace pkrtool
