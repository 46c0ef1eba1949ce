// ACE's CRC-32: the reflected polynomial 0xEDB88320, started at 0xFFFFFFFF and
// never inverted at the end, so it is the bitwise NOT of the usual (zlib) CRC-32.
// Headers are checked with its low 16 bits; entry data with all 32.
#pragma once

#include <cstddef>
#include <cstdint>

namespace ace {

constexpr uint32_t kCrcInit = 0xFFFFFFFFu;

// Continues a running CRC over `size` more bytes; start with kCrcInit.
uint32_t crc32_update(uint32_t crc, const void* data, size_t size);

inline uint32_t crc32(const void* data, size_t size) { return crc32_update(kCrcInit, data, size); }

// The usual CRC-32 of the bytes whose ACE CRC-32 is `ace_crc`, as other tools show it.
constexpr uint32_t usual_crc32(uint32_t ace_crc) { return ~ace_crc; }

}  // namespace ace
