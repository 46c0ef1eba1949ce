#include "ace/crc32.h"

namespace ace {
namespace {

// One table, one byte per step: a sliced CRC would be faster, but its 3 KB of
// further tables count against pkr.dll's size and, through it, the installer's.
struct CrcTable {
  uint32_t t[256];
  constexpr CrcTable() : t{} {
    for (uint32_t i = 0; i < 256; ++i) {
      uint32_t c = i;
      for (int k = 0; k < 8; ++k) c = (c >> 1) ^ (0xEDB88320u & (0u - (c & 1)));
      t[i] = c;
    }
  }
};

constexpr CrcTable kTable;

}  // namespace

uint32_t crc32_update(uint32_t crc, const void* data, size_t size) {
  const uint8_t* p = static_cast<const uint8_t*>(data);
  while (size--) crc = (crc >> 8) ^ kTable.t[(crc ^ *p++) & 0xFF];
  return crc;
}

}  // namespace ace
