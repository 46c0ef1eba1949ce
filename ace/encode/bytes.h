// Byte buffers, as the packager builds archives and modules in memory. Their
// little-endian fields are written with platform/little_endian.h.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

namespace ace {

using Bytes = std::vector<uint8_t>;

inline void put_text(Bytes& out, std::string_view text) { out.insert(out.end(), text.begin(), text.end()); }
// A fixed-width text field at `at`, cut or padded with zero bytes.
inline void set_text(Bytes& buf, size_t at, std::string_view text, size_t width) {
  for (size_t i = 0; i < width; ++i) buf[at + i] = i < text.size() ? uint8_t(text[i]) : 0;
}

}  // namespace ace
