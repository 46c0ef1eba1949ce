// The Shell Link Binary File Format (.lnk), as far as a link with a local
// target and a working folder needs it: the 76-byte header, the LinkInfo
// structure with the target as a local base path (in the system code page and
// in UTF-16), the working folder as a UTF-16 string, and the terminal block.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace shell_link_file {

// Header link flags.
constexpr uint32_t kHasLinkInfo = 0x00000002;
constexpr uint32_t kHasWorkingDir = 0x00000010;
constexpr uint32_t kIsUnicode = 0x00000080;

constexpr uint32_t kHeaderSize = 0x4C;
// LinkInfo header that also carries the offsets of the UTF-16 paths.
constexpr uint32_t kLinkInfoHeaderSize = 0x24;
constexpr uint32_t kVolumeIdAndLocalBasePath = 0x1;
constexpr uint32_t kDriveFixed = 3;

struct Link {
  std::string target;            // system code page text
  std::u16string targetWide;     // the same text in UTF-16
  std::u16string workingDirectory;
};

// An empty target leaves out LinkInfo, an empty working folder its string.
std::vector<uint8_t> Build(const Link& link);

}  // namespace shell_link_file
