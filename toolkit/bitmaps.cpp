/*
 * Turns picture resources of the executable into GDI bitmap handles: a standard bitmap resource
 * goes to LoadImageW, and only when there is none is the packed type looked up and its runs
 * expanded into a new DIB section.
 */
#include "toolkit/bitmaps.h"

namespace tk {

HBITMAP UnpackBitmap(std::span<const std::uint8_t> packed) {
  if (packed.size() < 4) return nullptr;
  int width = packed[0] | packed[1] << 8, height = packed[2] | packed[3] << 8;
  BITMAPINFO info{};
  BITMAPINFOHEADER& header = info.bmiHeader;
  header.biSize = sizeof header;
  header.biWidth = width;
  header.biHeight = -height;  // top-down
  header.biPlanes = 1;
  header.biBitCount = 24;
  header.biCompression = BI_RGB;
  void* bits = nullptr;
  HBITMAP bitmap = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  if (!bitmap) return nullptr;
  // DIB rows are padded to four bytes: a width of 3 has 9 bytes of pixels and a stride of 12.
  const size_t stride = (width * 3 + 3) & ~3u, pixels = size_t(width) * height;
  auto* rows = static_cast<std::uint8_t*>(bits);
  size_t pixel = 0;
  // A run may continue across the end of a row; a trailing group of fewer than four bytes is
  // ignored.
  for (size_t at = 4; at + 4 <= packed.size() && pixel < pixels; at += 4) {
    for (int n = packed[at]; n > 0 && pixel < pixels; --n, ++pixel) {
      std::uint8_t* p = rows + (pixel / width) * stride + (pixel % width) * 3;
      p[0] = packed[at + 1], p[1] = packed[at + 2], p[2] = packed[at + 3];
    }
  }
  // The section is freed here because the caller gets only null.
  if (pixel != pixels) {
    DeleteObject(bitmap);
    return nullptr;
  }
  return bitmap;
}

HBITMAP LoadBitmapResource(int id) {
  HINSTANCE instance = GetModuleHandleW(nullptr);
  if (FindResourceW(instance, MAKEINTRESOURCEW(id), MAKEINTRESOURCEW(2) /* RT_BITMAP */))
    return static_cast<HBITMAP>(LoadImageW(instance, MAKEINTRESOURCEW(id), IMAGE_BITMAP, 0, 0, LR_CREATEDIBSECTION));
  HRSRC found = FindResourceW(instance, MAKEINTRESOURCEW(id), kPackedBitmapType);
  if (!found) return nullptr;
  auto* data = static_cast<const std::uint8_t*>(LockResource(LoadResource(instance, found)));
  return UnpackBitmap({data, SizeofResource(instance, found)});
}

}  // namespace tk
