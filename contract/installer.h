// What the installer and the tools and tests around it agree on: where the
// payload archive starts in the installer's own file, the modules it
// repairs, and the sizes it hands the extraction library.
#pragma once

#include <cstdint>

namespace contract {

// The installer's executable is padded with zero bytes to exactly this size
// and the payload archive is appended (app/CMakeLists.txt reads this line).
inline constexpr uint32_t kPayloadOffset = 0x46400;  // 287,744

// How far into a file the library looks for an archive's main header, and
// the buffer the installer gives it for writing files.
inline constexpr uint32_t kArchiveScanBytes = 0x1FFFF;
inline constexpr uint32_t kFileBufferSize = 0x2FFFF;

// The music modules the installer puts the samples back into, relative to
// the install folder (each with a leading backslash).
inline constexpr const char* kRepairedModules[] = {
    "\\Musics\\Menu.it",           "\\Musics\\intro.it",          "\\Themes\\egypt\\music_1.it",
    "\\Themes\\egypt\\music_2.it", "\\Themes\\city\\music_1.it",  "\\Themes\\city\\music_2.it",
    "\\Themes\\indian\\music_1.it", "\\Themes\\indian\\music_2.it", "\\Themes\\space\\music_1.it",
    "\\Themes\\space\\music_2.it",
};

}  // namespace contract
