// Little-endian fields in byte buffers: the IT module and ACE archive layouts
// are both little-endian throughout.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

namespace pack {

using Bytes = std::vector<uint8_t>;

inline void Put8(Bytes& out, uint32_t v) { out.push_back(uint8_t(v)); }
inline void Put16(Bytes& out, uint32_t v) {
  out.push_back(uint8_t(v));
  out.push_back(uint8_t(v >> 8));
}
inline void Put32(Bytes& out, uint32_t v) {
  Put16(out, v & 0xFFFF);
  Put16(out, v >> 16);
}
inline void PutText(Bytes& out, std::string_view text) { out.insert(out.end(), text.begin(), text.end()); }
// A fixed-width text field, cut or padded with zero bytes.
inline void PutField(Bytes& out, std::string_view text, size_t width) {
  for (size_t i = 0; i < width; ++i) out.push_back(i < text.size() ? uint8_t(text[i]) : 0);
}

inline void Set16(Bytes& buf, size_t at, uint32_t v) {
  buf[at] = uint8_t(v);
  buf[at + 1] = uint8_t(v >> 8);
}
inline void Set32(Bytes& buf, size_t at, uint32_t v) {
  Set16(buf, at, v & 0xFFFF);
  Set16(buf, at + 2, v >> 16);
}

inline uint32_t Get16(const uint8_t* p) { return p[0] | uint32_t(p[1]) << 8; }
inline uint32_t Get32(const uint8_t* p) { return Get16(p) | Get16(p + 2) << 16; }

}  // namespace pack
