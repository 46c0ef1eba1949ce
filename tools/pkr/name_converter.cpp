// What converting names takes alike in both builds: names of plain ASCII
// stay as they are, and each stored name is converted once.
#include <algorithm>

#include "tools/pkr/names.h"

namespace pkrtool {

bool plain_ascii(const std::string& s) {
  return std::all_of(s.begin(), s.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

NameConverter::NameConverter(const std::vector<std::string>& names, const std::string& code_page)
    : code_page_(code_page.empty() ? guess_code_page(names) : code_page),
      usable_(code_page_.empty() || can_convert_from(code_page_)) {}

const std::string& NameConverter::to_utf8(const std::string& stored) {
  auto [at, fresh] = converted_.try_emplace(stored, stored);
  if (fresh && !code_page_.empty() && !plain_ascii(stored) && !convert_to_utf8(code_page_, stored, at->second)) {
    at->second = stored;
    failures_.push_back(stored);
  }
  return at->second;
}

}  // namespace pkrtool
