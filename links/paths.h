// Path rules shared by the links and the installation run. A path's folder part
// runs up to and including its last '\' or ':' (so "C:x" has folder part "C:");
// the file part is what follows. Both work on the 8-bit ANSI text as typed.
#pragma once

#include <string>
#include <string_view>

// Empty when the path holds neither separator.
std::string FolderPart(std::string_view path);
// The whole path when it holds neither separator.
std::string FilePart(std::string_view path);
