// Entry names on Windows, converted to UTF-8 through the wide API: from the
// code page given by --names, or else the system's ANSI code page, in which
// the original library wrote names. pkr.exe hands the library UTF-8 paths
// (pkr::use_utf8_paths), so the files take the converted names.
#include <windows.h>

#include <algorithm>
#include <cctype>

#include "tools/pkr/names.h"

namespace pkrtool {
namespace {

// The digits after `prefix` at the start of `name`, or 0.
unsigned number_after(const std::string& name, const std::string& prefix) {
  if (name.size() <= prefix.size() || name.compare(0, prefix.size(), prefix) != 0) return 0;
  const std::string digits = name.substr(prefix.size());
  if (digits.size() > 5 || !std::all_of(digits.begin(), digits.end(), [](char c) { return std::isdigit(c); }))
    return 0;
  return unsigned(std::stoul(digits));
}

// A code page as iconv names it (CP932, WINDOWS-1250, ISO-8859-2, SHIFT_JIS
// ...) or by its number, as Windows numbers it; 0 when this system has none
// of that name.
unsigned windows_code_page(std::string name) {
  std::transform(name.begin(), name.end(), name.begin(), [](char c) { return char(std::toupper(c)); });
  static const std::map<std::string, unsigned> kNamed = {
      {"UTF-8", CP_UTF8}, {"UTF8", CP_UTF8}, {"SHIFT_JIS", 932}, {"SJIS", 932},    {"EUC-KR", 949},
      {"GBK", 936},       {"GB2312", 936},   {"GB18030", 54936}, {"BIG5", 950},     {"KOI8-R", 20866},
      {"KOI8-U", 21866},  {"EUC-JP", 20932}, {"ASCII", 20127},   {"US-ASCII", 20127}};
  const auto named = kNamed.find(name);
  unsigned number = named != kNamed.end() ? named->second : number_after(name, "");
  for (const char* prefix : {"CP", "WINDOWS-", "IBM", "MS"})
    if (!number) number = number_after(name, prefix);
  const unsigned iso = number ? 0 : number_after(name, "ISO-8859-");
  if (iso) number = 28590 + iso;
  return number && IsValidCodePage(number) ? number : 0;
}

}  // namespace

bool convert_to_utf8(const std::string& name, const std::string& in, std::string& out) {
  const unsigned code_page = windows_code_page(name);
  const int size = int(in.size());
  const int wide_size = MultiByteToWideChar(code_page, MB_ERR_INVALID_CHARS, in.data(), size, nullptr, 0);
  if (wide_size <= 0) return false;
  std::wstring wide(size_t(wide_size), L'\0');
  MultiByteToWideChar(code_page, MB_ERR_INVALID_CHARS, in.data(), size, wide.data(), wide_size);
  const int out_size = WideCharToMultiByte(CP_UTF8, 0, wide.data(), wide_size, nullptr, 0, nullptr, nullptr);
  if (out_size <= 0) return false;
  out.assign(size_t(out_size), '\0');
  WideCharToMultiByte(CP_UTF8, 0, wide.data(), wide_size, out.data(), out_size, nullptr, nullptr);
  return true;
}

const char kNamesUsage[] =
    "  Names are shown and written in UTF-8, from the system's ANSI code page or the\n"
    "  one given by --names (CP932, WINDOWS-1250, ISO-8859-2 ... or its number).\n";
const char kUnusableCodePage[] = "not a code page this system has";

std::string guess_code_page(const std::vector<std::string>& names) {
  if (std::all_of(names.begin(), names.end(), plain_ascii)) return "";
  return "CP" + std::to_string(GetACP());
}

bool can_convert_from(const std::string& code_page) { return windows_code_page(code_page) != 0; }

}  // namespace pkrtool
