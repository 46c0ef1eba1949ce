/*
 * Checks and rewrites stored entry names, matches them against pattern lists, and builds temporary
 * file names. relative_path and matches_list both walk their text piece by piece, skipping empty
 * pieces; only matches_list uses the wildcard matcher. The one state kept between calls is the
 * counter in temporary_name.
 */
#include "pkr/names.h"

#include <cstring>
#include <string_view>

#include "pkr/files.h"
#include "platform/windows_names.h"

namespace pkr {
namespace {

bool is_separator(char c) { return c == '\\' || c == '/'; }

bool only_dots_and_spaces(const char* begin, const char* end) {
  for (const char* p = begin; p < end; ++p)
    if (*p != '.' && *p != ' ') return false;
  return true;
}

char lower(char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; }

bool wildcard(const char* pattern, const char* pattern_end, const char* name, const char* name_end) {
  // Iterative matching with one backtracking point for the last '*'.
  const char* star = nullptr;
  // Where the last star's run currently ends. With *.it on a.b.it, the first dot matches but b is
  // not i, so the star takes one more letter and matching restarts until .it fits the end. Earlier
  // stars need no retry, as the last one can absorb the difference.
  const char* resume = nullptr;
  while (name < name_end) {
    if (pattern < pattern_end && *pattern == '*') {
      star = ++pattern;
      resume = name;
    } else if (pattern < pattern_end && (*pattern == '?' || lower(*pattern) == lower(*name))) {
      ++pattern;
      ++name;
    } else if (star) {
      pattern = star;
      name = ++resume;
    } else {
      return false;
    }
  }
  while (pattern < pattern_end && *pattern == '*') ++pattern;
  return pattern == pattern_end;
}

}  // namespace

bool relative_path(const char* stored, bool drop_folders, char* out, size_t out_size) {
  if (!stored || is_separator(stored[0]) || std::strchr(stored, ':')) return false;
  size_t length = 0;
  const char* p = stored;
  while (*p) {
    const char* end = p;
    while (*end && !is_separator(*end)) ++end;
    if (end > p) {
      // Checked before the drop below, so a bad folder refuses the entry even when folders are
      // dropped.
      if (winnames::IsDeviceName(std::string_view(p, size_t(end - p)))) return false;
      if (only_dots_and_spaces(p, end)) {
        // "." is harmless; anything else made of dots and spaces is not.
        if (end - p != 1) return false;
      } else {
        // A name ending in a separator has no last part; with drop_folders nothing is then written
        // and the result is false.
        const bool last = *end == '\0';
        if (drop_folders && !last) {
          p = *end ? end + 1 : end;
          continue;
        }
        const size_t part = size_t(end - p);
        // Counts the separator, the part and the final zero: Musics\Menu.IT needs 6 + 1 + 7 + 1 =
        // 15 bytes.
        if (length + (length ? 1 : 0) + part + 1 > out_size) return false;
        if (length) out[length++] = kSeparator;
        std::memcpy(out + length, p, part);
        length += part;
      }
    }
    p = *end ? end + 1 : end;
  }
  for (size_t i = 0; i < length; ++i)
    if (static_cast<unsigned char>(out[i]) < 0x20) return false;
  if (length == 0) return false;
  out[length] = '\0';
  return true;
}

// Process 0x1a2b on its seventh call gives .pkr-1a2b.7. Digits come out lowest first, so they are
// collected and then copied backwards; this also returns n to 0 for the second number.
void temporary_name(uint64_t process, char* out) {
  static uint32_t count = 0;
  std::memcpy(out, kTemporaryPrefix, sizeof kTemporaryPrefix - 1);
  out += sizeof kTemporaryPrefix - 1;
  char digits[16];
  int n = 0;
  do digits[n++] = "0123456789abcdef"[process & 15]; while (process >>= 4);
  while (n > 0) *out++ = digits[--n];
  *out++ = '.';
  // Counted on every call, so a retry after a taken name gets a different one.
  uint32_t tried = ++count;
  do digits[n++] = char('0' + tried % 10); while (tried /= 10);
  while (n > 0) *out++ = digits[--n];
  *out = '\0';
}

bool matches_list(const char* name, const char* list, bool full_match) {
  const char* name_end = name + std::strlen(name);
  const char* base = name_end;
  while (base > name && !is_separator(base[-1])) --base;
  const char* p = list;
  while (*p) {
    const char* end = p;
    while (*end && *end != '\r' && *end != '\n') ++end;
    // A carriage return followed by a line break leaves an empty piece, which is skipped; an empty
    // list matches nothing.
    if (end > p) {
      bool has_folder = false;
      for (const char* q = p; q < end; ++q) has_folder |= is_separator(*q);
      if (wildcard(p, end, name, name_end)) return true;
      // Lets menu.it choose Musics\Menu.IT by its last part. A star also runs across separators,
      // so *.it matches the whole name even with full_match.
      if (!full_match && !has_folder && wildcard(p, end, base, name_end)) return true;
    }
    p = *end ? end + 1 : end;
  }
  return false;
}

}  // namespace pkr
