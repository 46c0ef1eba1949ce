/*
 * Guesses the code page of an archive's names with uchardet and converts single names to UTF-8
 * with iconv. NameConverter takes the guess when no code page was given, checks it with
 * can_convert_from, then converts name by name. An empty code page means that names stay as
 * stored. No state is kept between calls, as each opens and closes its own handle.
 */
#include "tools/pkr/names.h"

#include <iconv.h>
#include <uchardet/uchardet.h>

#include <algorithm>
#include <cerrno>
#include <memory>

namespace pkrtool {
namespace {

// uchardet names the ISO sets; archives made on Windows carry the Windows
// code page that holds the same letters at the same places (and more).
std::string as_windows_code_page(const std::string& charset) {
  static const std::map<std::string, std::string> kWindows = {
      {"ISO-8859-1", "WINDOWS-1252"}, {"ISO-8859-15", "WINDOWS-1252"}, {"ISO-8859-2", "WINDOWS-1250"},
      {"ISO-8859-5", "WINDOWS-1251"}, {"ISO-8859-7", "WINDOWS-1253"},  {"ISO-8859-9", "WINDOWS-1254"},
      {"ISO-8859-8", "WINDOWS-1255"}, {"ISO-8859-6", "WINDOWS-1256"},  {"ISO-8859-13", "WINDOWS-1257"},
      {"SHIFT_JIS", "CP932"},         {"EUC-KR", "CP949"},              {"GB18030", "CP936"}};
  const auto found = kWindows.find(charset);
  // A charset without an entry passes through unchanged, the empty string included.
  return found == kWindows.end() ? charset : found->second;
}

struct IconvCloser {
  void operator()(iconv_t cd) const { iconv_close(cd); }
};

}  // namespace

bool convert_to_utf8(const std::string& code_page, const std::string& in, std::string& out) {
  iconv_t cd = iconv_open("UTF-8", code_page.c_str());
  if (cd == iconv_t(-1)) return false;
  std::unique_ptr<void, IconvCloser> closer(cd);
  // Zero-filled room for the result, cut to length below: the one byte E9 in WINDOWS-1252 gets 8
  // bytes, uses 2, and to_left ends at 6.
  out.assign(in.size() * 4 + 4, '\0');
  char* from = const_cast<char*>(in.data());
  size_t from_left = in.size();
  char* to = out.data();
  size_t to_left = out.size();
  // Invalid or cut-off sequences fail the whole name; `out` then holds filler, which to_utf8
  // replaces with the stored bytes.
  if (iconv(cd, &from, &from_left, &to, &to_left) == size_t(-1)) return false;
  out.resize(out.size() - to_left);
  return true;
}

const char kNamesUsage[] =
    "  Names are shown and written in UTF-8, from the code page guessed from the\n"
    "  archive's names or given by --names (as iconv names it: CP932, WINDOWS-1250 ...).\n";
const char kUnusableCodePage[] = "not a code page iconv knows";

std::string guess_code_page(const std::vector<std::string>& names) {
  if (std::all_of(names.begin(), names.end(), plain_ascii)) return "";
  std::unique_ptr<std::remove_pointer_t<uchardet_t>, void (*)(uchardet_t)> detector(uchardet_new(), uchardet_delete);
  for (const std::string& name : names) {
    uchardet_handle_data(detector.get(), name.data(), name.size());
    // The newline keeps the last byte of one name from pairing with the first of the next.
    uchardet_handle_data(detector.get(), "\n", 1);
  }
  // Must come before the charset is asked for, since it ends the detection.
  uchardet_data_end(detector.get());
  const std::string charset = uchardet_get_charset(detector.get());
  return charset == "ASCII" ? "" : as_windows_code_page(charset);
}

// Guessed code pages are checked here too, so one unknown to iconv also makes the converter
// unusable.
bool can_convert_from(const std::string& code_page) {
  iconv_t cd = iconv_open("UTF-8", code_page.c_str());
  if (cd == iconv_t(-1)) return false;
  iconv_close(cd);
  return true;
}

}  // namespace pkrtool
