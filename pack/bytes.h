// Byte buffers and their little-endian fields (platform/little_endian.h): the
// IT module and ACE archive layouts are both little-endian throughout.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "platform/little_endian.h"

namespace pack {

using Bytes = std::vector<uint8_t>;

inline void Put8(Bytes& out, uint32_t v) { out.push_back(uint8_t(v)); }
inline void Put16(Bytes& out, uint32_t v) { le::append16(out, v); }
inline void Put32(Bytes& out, uint32_t v) { le::append32(out, v); }
inline void PutText(Bytes& out, std::string_view text) { out.insert(out.end(), text.begin(), text.end()); }
// A fixed-width text field, cut or padded with zero bytes.
inline void PutField(Bytes& out, std::string_view text, size_t width) {
  for (size_t i = 0; i < width; ++i) out.push_back(i < text.size() ? uint8_t(text[i]) : 0);
}

inline void Set16(Bytes& buf, size_t at, uint32_t v) { le::put16(&buf[at], uint16_t(v)); }
inline void Set32(Bytes& buf, size_t at, uint32_t v) { le::put32(&buf[at], v); }

inline uint32_t Get16(const uint8_t* p) { return le::get16(p); }
inline uint32_t Get32(const uint8_t* p) { return le::get32(p); }

}  // namespace pack
