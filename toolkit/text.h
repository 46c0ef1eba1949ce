// The installer keeps its texts as Windows-1250 bytes; the windows show them
// through the wide API, so they read the same whatever the system's code page.
#pragma once

#include <string>
#include <string_view>

namespace tk {

std::wstring Widen(std::string_view cp1250);
std::string Narrow(std::wstring_view text);

}  // namespace tk
