// Little-endian fields, as every number in an ACE archive, its packed words
// and an Impulse Tracker module are stored: the one set of readers and
// writers the format code shares.
#pragma once

#include <cstdint>

namespace le {

inline uint16_t get16(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }
inline uint32_t get32(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }
inline uint64_t get64(const uint8_t* p) { return get32(p) | uint64_t(get32(p + 4)) << 32; }
inline void put16(uint8_t* p, uint16_t v) { p[0] = uint8_t(v); p[1] = uint8_t(v >> 8); }
inline void put32(uint8_t* p, uint32_t v) { put16(p, uint16_t(v)); put16(p + 2, uint16_t(v >> 16)); }

// Appends a field to a growing byte buffer (a std::vector<uint8_t> or a
// std::string).
template <typename Buffer>
void append16(Buffer& out, uint32_t v) {
  out.resize(out.size() + 2);
  put16(reinterpret_cast<uint8_t*>(&out[out.size() - 2]), uint16_t(v));
}
template <typename Buffer>
void append32(Buffer& out, uint32_t v) {
  out.resize(out.size() + 4);
  put32(reinterpret_cast<uint8_t*>(&out[out.size() - 4]), v);
}

}  // namespace le
