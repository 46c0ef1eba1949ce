// Entry names as the user's system writes them. An archive stores names in the
// code page of the system that made it, and nothing in it says which: the
// code page is guessed from all of the archive's names together (uchardet),
// or given by the user, and names are converted to UTF-8 (iconv; on Windows
// the wide API).
#pragma once

#include <map>
#include <string>
#include <vector>

namespace pkrtool {

class NameConverter {
 public:
  // `code_page` empty: guessed from `names`. Names of plain ASCII need no
  // code page (code_page() stays empty).
  NameConverter(const std::vector<std::string>& names, const std::string& code_page);

  // False when names cannot be converted from the given code page.
  bool usable() const { return usable_; }
  const std::string& code_page() const { return code_page_; }

  // The name in UTF-8; a name that cannot be converted is kept byte for byte
  // and listed in failures(). The result stays valid as long as the converter.
  const std::string& to_utf8(const std::string& stored);
  const std::vector<std::string>& failures() const { return failures_; }

 private:
  std::string code_page_;
  bool usable_ = true;
  std::map<std::string, std::string> converted_;
  std::vector<std::string> failures_;
};

// The usage's lines on names, and what is said of a code page given with
// --names that this build cannot convert from; each build's own.
extern const char kNamesUsage[];
extern const char kUnusableCodePage[];

// The code page uchardet finds for the names, as a Windows system would have
// used it (the Windows build takes the system's ANSI code page, as the
// original library did); empty when they are plain ASCII or nothing is found.
std::string guess_code_page(const std::vector<std::string>& names);

// What each build converts with (iconv, or the wide API): whether names can
// be converted from `code_page`, and one name's conversion to UTF-8.
bool can_convert_from(const std::string& code_page);
bool convert_to_utf8(const std::string& code_page, const std::string& in, std::string& out);

bool plain_ascii(const std::string& s);

}  // namespace pkrtool
