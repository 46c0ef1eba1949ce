// Entry names on Windows: the library creates files through the ANSI calls,
// so names are taken as stored, in the system's ANSI code page, as the
// original library took them. Converting from another code page would need
// the library's wide calls; until then --names is refused, not ignored.
#include "pack/pkrtool/names.h"

namespace pkrtool {

const char kNamesUsage[] =
    "  Names are shown and written as stored, in the system's ANSI code page;\n"
    "  --names is not taken by this build.\n";
const char kUnusableCodePage[] = "--names is not taken on Windows: names are written in the system's ANSI code page";

std::string guess_code_page(const std::vector<std::string>&) { return ""; }

NameConverter::NameConverter(const std::vector<std::string>&, const std::string& code_page)
    : code_page_(code_page), usable_(code_page.empty()) {}

const std::string& NameConverter::to_utf8(const std::string& stored) {
  return converted_.try_emplace(stored, stored).first->second;
}

}  // namespace pkrtool
