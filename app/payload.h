// Where the payload archive begins in the installer's own file: the executable
// is padded with zero bytes to exactly this size and the archive is appended.
#pragma once

#include <cstdint>

inline constexpr int32_t PayloadOffset = 0x46400;  // 287,744
