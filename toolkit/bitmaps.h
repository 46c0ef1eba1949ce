// Bitmaps from the executable's resources.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "platform/win32.h"

namespace tk {

// Resource type of a 24-bit picture stored run-length packed, which keeps the
// large title artwork small: a 16-bit width and height (little-endian), then
// runs of one count byte (1 to 255) and one pixel as blue, green, red, filling
// the rows from the top.
inline constexpr wchar_t kPackedBitmapType[] = L"PACKEDBMP";

// Loads bitmap resource id, a plain bitmap or a packed one, as a 24-bit
// section; null when there is none.
HBITMAP LoadBitmapResource(int id);

// Unpacks a packed picture into a 24-bit top-down section; null when the data
// is cut short or overruns the picture.
HBITMAP UnpackBitmap(std::span<const std::uint8_t> packed);

}  // namespace tk
