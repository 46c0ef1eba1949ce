#include "platform/posix/shell_link_file.h"

#include <cstdlib>
#include <cstring>

namespace shell_link_file {
namespace {

// The shell link class, {00021401-0000-0000-C000-000000000046}, as it is
// stored: the first three fields little-endian, the last eight bytes as they are.
constexpr uint8_t kLinkClsid[16] = {0x01, 0x14, 0x02, 0x00, 0x00, 0x00, 0x00, 0x00,
                                    0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46};
constexpr uint32_t kShowNormal = 1;
constexpr uint32_t kVolumeIdSize = 0x11;  // four fields and an empty label
constexpr uint32_t kVolumeLabelOffset = 0x10;

// Every number in the format is little-endian. The writer fills a buffer
// sized beforehand.
class Writer {
 public:
  explicit Writer(std::size_t size) : out_(size) {}
  void U16(uint32_t v) {
    const uint8_t b[2] = {uint8_t(v), uint8_t(v >> 8)};
    Bytes(b, sizeof b);
  }
  void U32(uint32_t v) {
    const uint8_t b[4] = {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)};
    Bytes(b, sizeof b);
  }
  void Zeros(std::size_t n) { Advance(n); }  // the buffer starts zeroed
  void Bytes(const uint8_t* p, std::size_t n) { std::memcpy(out_.data() + Advance(n), p, n); }
  void Text(const std::string& s) {
    Bytes(reinterpret_cast<const uint8_t*>(s.data()), s.size());
    Zeros(1);
  }
  void Wide(const std::u16string& s) {
    for (char16_t c : s) U16(c);
  }
  std::vector<uint8_t> Take() {
    if (at_ != out_.size()) std::abort();  // the layout and the writing disagree
    return std::move(out_);
  }

 private:
  std::size_t Advance(std::size_t n) {
    if (n > out_.size() - at_) std::abort();
    const std::size_t from = at_;
    at_ += n;
    return from;
  }

  std::vector<uint8_t> out_;
  std::size_t at_ = 0;
};

void WriteHeader(Writer& w, uint32_t flags) {
  w.U32(kHeaderSize);
  w.Bytes(kLinkClsid, sizeof kLinkClsid);
  w.U32(flags);
  w.U32(0);      // file attributes of the target: unknown
  w.Zeros(24);   // creation, access and write times: unknown
  w.U32(0);      // target file size: unknown
  w.U32(0);      // icon index
  w.U32(kShowNormal);
  w.U16(0);      // no hot key
  w.Zeros(10);   // reserved
}

// LinkInfo offsets, from the start of the structure. The target is a local
// path on a fixed volume whose serial number and label are unknown; the common
// path suffix is empty.
struct LinkInfoLayout {
  explicit LinkInfoLayout(const Link& link)
      : localBasePath(volumeId + kVolumeIdSize),
        commonPathSuffix(localBasePath + uint32_t(link.target.size()) + 1),
        localBasePathWide(commonPathSuffix + 1),
        commonPathSuffixWide(localBasePathWide + 2 * (uint32_t(link.targetWide.size()) + 1)),
        size(commonPathSuffixWide + 2) {}
  const uint32_t volumeId = kLinkInfoHeaderSize;
  const uint32_t localBasePath;
  const uint32_t commonPathSuffix;
  const uint32_t localBasePathWide;
  const uint32_t commonPathSuffixWide;
  const uint32_t size;
};

void WriteLinkInfo(Writer& w, const Link& link) {
  const LinkInfoLayout at(link);
  w.U32(at.size);
  w.U32(kLinkInfoHeaderSize);
  w.U32(kVolumeIdAndLocalBasePath);
  w.U32(at.volumeId);
  w.U32(at.localBasePath);
  w.U32(0);  // no network location
  w.U32(at.commonPathSuffix);
  w.U32(at.localBasePathWide);
  w.U32(at.commonPathSuffixWide);

  w.U32(kVolumeIdSize);
  w.U32(kDriveFixed);
  w.U32(0);  // drive serial number
  w.U32(kVolumeLabelOffset);
  w.Zeros(1);  // empty label

  w.Text(link.target);
  w.Zeros(1);  // empty common path suffix
  w.Wide(link.targetWide);
  w.U16(0);
  w.U16(0);  // empty common path suffix, UTF-16
}

// StringData: a count of UTF-16 units, then the units, no terminator.
void WriteString(Writer& w, const std::u16string& s) {
  w.U16(uint32_t(s.size()));
  w.Wide(s);
}

constexpr std::size_t kTerminalBlockSize = 4;

}  // namespace

std::vector<uint8_t> Build(const Link& link) {
  uint32_t flags = kIsUnicode;
  std::size_t size = kHeaderSize + kTerminalBlockSize;
  if (!link.target.empty()) {
    flags |= kHasLinkInfo;
    size += LinkInfoLayout(link).size;
  }
  if (!link.workingDirectory.empty()) {
    flags |= kHasWorkingDir;
    size += 2 + 2 * link.workingDirectory.size();
  }

  Writer w(size);
  WriteHeader(w, flags);
  if (flags & kHasLinkInfo) WriteLinkInfo(w, link);
  if (flags & kHasWorkingDir) WriteString(w, link.workingDirectory);
  w.U32(0);  // terminal block: the extra data ends here
  return w.Take();
}

}  // namespace shell_link_file
