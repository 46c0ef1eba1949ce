/*
 * Decodes archive headers from raw bytes, checking that the fixed fields fit before reading them.
 * The parsers do not compare the CRC themselves; header_crc computes the value to check. The name
 * and AV pointers lead into the caller's buffer, so it must stay unchanged while they are used.
 */
#include "ace/format/headers.h"

#include <cstring>

#include "ace/format/crc32.h"

namespace ace {

uint16_t header_crc(const uint8_t* body, size_t size) { return uint16_t(crc32(body, size)); }

namespace {

bool wide_sizes(uint8_t type) { return type == kHeaderFile64 || type == kHeaderRecovery64 || type == kHeaderRecovery64B; }

}  // namespace

Status parse_header_info(const uint8_t* body, size_t size, HeaderInfo& info) {
  if (size < 3) return kCorrupt;
  info.type = body[0];
  info.flags = le::get16(body + 1);
  info.data_size = 0;
  // A main header has its signature where other types have the data size, so the flag is ignored
  // there.
  if (info.type == kHeaderMain || !(info.flags & kFlagAddSize)) return kOk;
  if (wide_sizes(info.type)) {
    if (size < 11) return kCorrupt;
    info.data_size = le::get64(body + 3);
  } else {
    if (size < 7) return kCorrupt;
    info.data_size = le::get32(body + 3);
  }
  return kOk;
}

Status parse_main_header(const uint8_t* body, size_t size, MainHeader& header) {
  constexpr size_t kFixed = 3 + sizeof(kSignature) + 4 + 4 + 8;
  if (size < kFixed || body[0] != kHeaderMain) return kCorrupt;
  if (std::memcmp(body + 3, kSignature, sizeof(kSignature)) != 0) return kCorrupt;
  header.flags = le::get16(body + 1);
  const uint8_t* p = body + 3 + sizeof(kSignature);
  header.extract_version = p[0];
  header.creator_version = p[1];
  header.host = p[2];
  header.volume = p[3];
  header.time = le::get32(p + 4);
  header.av = body + kFixed;
  header.av_size = 0;
  // The count byte is itself part of size - kFixed, hence the strict comparison: with 5 bytes
  // left, av_size is 4 at most. A larger count leaves the string empty but the header still
  // parses.
  if ((header.flags & kMainAdvert) && size > kFixed && body[kFixed] < size - kFixed) {
    header.av = body + kFixed + 1;
    header.av_size = body[kFixed];
  }
  return kOk;
}

Status parse_file_header(const uint8_t* body, size_t size, FileHeader& header) {
  if (size < 3) return kCorrupt;
  header.type = body[0];
  if (header.type != kHeaderFile && header.type != kHeaderFile64) return kCorrupt;
  const size_t size_width = header.type == kHeaderFile64 ? 8 : 4;
  // 31 bytes with 4-byte sizes, 39 with 8-byte ones; the 6 is TECHINFO, whose last two bytes are
  // not read.
  const size_t fixed = 3 + 2 * size_width + 4 + 4 + 4 + 6 + 2;
  if (size < fixed) return kCorrupt;
  header.flags = le::get16(body + 1);
  const uint8_t* p = body + 3;
  if (size_width == 8) {
    header.packed_size = le::get64(p);
    header.original_size = le::get64(p + 8);
  } else {
    header.packed_size = le::get32(p);
    header.original_size = le::get32(p + 4);
  }
  p += 2 * size_width;
  header.time = le::get32(p);
  header.attributes = le::get32(p + 4);
  header.crc32 = le::get32(p + 8);
  header.method = p[12];
  header.quality = p[13];
  header.params = le::get16(p + 14);
  header.name_size = le::get16(p + 18);
  header.name = p + 20;
  // The check against fixed above keeps this subtraction from wrapping.
  if (header.name_size > size - fixed) return kCorrupt;
  return kOk;
}

}  // namespace ace
