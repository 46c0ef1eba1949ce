// Decoding of the main and file headers from a header's bytes (the HEAD_SIZE
// bytes after HEAD_CRC and HEAD_SIZE, starting with HEAD_TYPE).
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/little_endian.h"
#include "ace/format/format.h"
#include "ace/format/status.h"

namespace ace {

// HEAD_CRC of a header whose HEAD_SIZE bytes are `body`.
uint16_t header_crc(const uint8_t* body, size_t size);

// Main header:
//   HEAD_TYPE(1)=0 HEAD_FLAGS(2) "**ACE**"(7) EXTRACT_VERSION(1) CREATOR_VERSION(1)
//   HOST(1) VOLUME_NUM(1) TIME_CREATED(4) RESERVED(8)
//   [flag 0x1000: AV_SIZE(1) AV(AV_SIZE)] [flag 0x0002: COMMENT_SIZE(2) COMMENT]
struct MainHeader {
  uint16_t flags;
  uint8_t extract_version;
  uint8_t creator_version;
  uint8_t host;
  uint8_t volume;
  uint32_t time;  // DOS date and time
  const uint8_t* av;  // the AV string, in the header's bytes (valid until the next header is read)
  uint8_t av_size;    // 0 when there is none
};

// File header:
//   HEAD_TYPE(1)=1 HEAD_FLAGS(2) PACK_SIZE(4) ORIG_SIZE(4) FTIME(4) ATTR(4) CRC32(4)
//   TECHINFO: TYPE(1) QUALITY(1) PARAMS(2) RESERVED(2)  FNAME_SIZE(2) FNAME
//   [flag 0x0002: COMMENT_SIZE(2) COMMENT] [flag 0x0400: NT security data]
// Type 3 is the same with PACK_SIZE and ORIG_SIZE 8 bytes wide.
struct FileHeader {
  uint8_t type;
  uint16_t flags;
  uint64_t packed_size;    // data bytes following the header in this volume
  uint64_t original_size;
  uint32_t time;           // DOS date and time
  uint32_t attributes;
  uint32_t crc32;          // ACE CRC-32 of the original bytes (0xFFFFFFFF for folders)
  uint8_t method;
  uint8_t quality;
  uint16_t params;
  const uint8_t* name;     // points into the header bytes, not terminated
  uint16_t name_size;

  bool is_directory() const { return (attributes & kAttrDirectory) != 0; }
};

// Every header: HEAD_TYPE, HEAD_FLAGS and, for types that carry one, ADDSIZE,
// the size of the data that follows the header (0 when there is none).
struct HeaderInfo {
  uint8_t type;
  uint16_t flags;
  uint64_t data_size;
};

Status parse_header_info(const uint8_t* body, size_t size, HeaderInfo& info);
Status parse_main_header(const uint8_t* body, size_t size, MainHeader& header);
Status parse_file_header(const uint8_t* body, size_t size, FileHeader& header);

}  // namespace ace
