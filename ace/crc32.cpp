#include "ace/crc32.h"

namespace ace {
namespace {

// Slicing by eight: t[k][b] is the CRC of byte b followed by k zero bytes, so
// eight input bytes fold into the CRC with eight independent lookups instead
// of a chain of eight. The 8 KB of tables are computed when the library
// loads rather than stored: pkr.dll's file size is the installer's budget.
uint32_t table[8][256];  // zero-initialised (.bss), so it takes no room in the file

struct FillTables {
  FillTables() {
    for (uint32_t i = 0; i < 256; ++i) {
      uint32_t c = i;
      for (int k = 0; k < 8; ++k) c = (c >> 1) ^ (0xEDB88320u & (0u - (c & 1)));
      table[0][i] = c;
    }
    for (int k = 1; k < 8; ++k)
      for (uint32_t i = 0; i < 256; ++i) table[k][i] = (table[k - 1][i] >> 8) ^ table[0][table[k - 1][i] & 0xFF];
  }
} fill_tables;

uint32_t load32(const uint8_t* p) {
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

}  // namespace

uint32_t crc32_update(uint32_t crc, const void* data, size_t size) {
  const uint8_t* p = static_cast<const uint8_t*>(data);
  const auto& t = table;
  for (; size >= 8; size -= 8, p += 8) {
    const uint32_t a = crc ^ load32(p);
    const uint32_t b = load32(p + 4);
    crc = t[7][a & 0xFF] ^ t[6][(a >> 8) & 0xFF] ^ t[5][(a >> 16) & 0xFF] ^ t[4][a >> 24] ^
          t[3][b & 0xFF] ^ t[2][(b >> 8) & 0xFF] ^ t[1][(b >> 16) & 0xFF] ^ t[0][b >> 24];
  }
  while (size--) crc = (crc >> 8) ^ t[0][(crc ^ *p++) & 0xFF];
  return crc;
}

}  // namespace ace
