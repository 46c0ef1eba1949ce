/*
 * Moves sample data out of tracker modules into a store of files with unique names. Strip works on
 * a copy of the module: for each sample with a positive length it measures the data, copies it
 * out, zeroes it in place and hands it to Store, then writes any changed name back into the sample
 * header. Names are compared without letter case through byKey_, which outlives a single Strip
 * call, so modules share equal samples and never overwrite different ones. Files that already
 * exist must be registered with AddExisting before Strip if new names are to avoid them.
 */
#include "pack/sample_strip.h"

#include <algorithm>
#include <cctype>
#include <cstring>

#include "platform/windows_names.h"

namespace pack {
namespace {

// Module header fields.
constexpr size_t kOrderCount = 32, kInstrumentCount = 34, kSampleCount = 36, kOrders = 192;
// Sample header fields, from the header's start.
constexpr size_t kName = 4, kNameWidth = 12, kNameEnd = 16, kFlags = 18, kLength = 48, kDataOffset = 72;
// Strip checks that this many bytes exist at a header before any field is read; the last field
// used here, at 72, ends at 76.
constexpr size_t kSampleHeaderSize = 80;
constexpr uint8_t kHasData = 1, k16Bit = 2, kStereo = 4, kCompressed = 8;
// IT 2.14 compression packs each channel in blocks of this many sample points,
// each block led by a 16-bit byte count.
constexpr size_t kCompressedBlock8 = 0x8000, kCompressedBlock16 = 0x4000;

std::string Upper(std::string s) {
  for (char& c : s) c = char(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

[[noreturn]] void Fail(const std::string& module, const std::string& what) {
  throw StripError(module + ": " + what);
}

// The name as re-insertion reads it: bytes from H+4 up to the first zero.
std::string ReadName(const Bytes& m, size_t header) {
  std::string name;
  for (size_t at = header + kName; at < m.size() && m[at]; ++at) name += char(m[at]);
  return name;
}

// Splits at the last dot, which stays with the extension: "KICK.WAV" gives "KICK" and ".WAV". A
// leading dot starts no extension, so ".WAV" is all stem.
std::pair<std::string, std::string> SplitExtension(const std::string& name) {
  const size_t dot = name.rfind('.');
  if (dot == std::string::npos || dot == 0) return {name, ""};
  return {name.substr(0, dot), name.substr(dot)};
}

}  // namespace

// Twelve characters fill the name field exactly; the terminating zero then sits at kNameEnd.
bool IsSafeSampleName(const std::string& name) { return name.size() <= kNameWidth && IsPortableName(name); }

bool IsPortableName(const std::string& name) {
  if (name.empty() || name == "." || name == "..") return false;
  if (name.back() == ' ' || name.back() == '.') return false;
  for (unsigned char c : name)
    if (c < 0x20 || std::strchr("\\/:*?\"<>|", c)) return false;
  return !winnames::IsDeviceName(name);
}

// The caller must have checked that the whole header lies inside m. For plain data the size is
// only computed, not compared with the file: 1000 points in 16-bit stereo give 4000 bytes.
size_t SampleDataSize(const Bytes& m, size_t header) {
  const uint8_t flags = m[header + kFlags];
  const int32_t length = int32_t(Get32(&m[header + kLength]));
  if (!(flags & kHasData) || length <= 0) return 0;
  const size_t channels = flags & kStereo ? 2 : 1;
  const size_t width = flags & k16Bit ? 2 : 1;
  if (!(flags & kCompressed)) return size_t(length) * width * channels;

  const size_t block = flags & k16Bit ? kCompressedBlock16 : kCompressedBlock8;
  // Rounds up per channel before doubling for stereo: 40000 points in 16-bit stereo need 3 blocks
  // a channel, 6 in all.
  const size_t blocks = (size_t(length) + block - 1) / block * channels;
  size_t at = Get32(&m[header + kDataOffset]);
  const size_t start = at;
  for (size_t b = 0; b < blocks; ++b) {
    if (at + 2 > m.size()) throw StripError("compressed sample data runs past the end of the file");
    // The count leaves out its own two bytes, hence the 2. A last block that overruns the file is
    // not noticed here; Strip's range check on the returned size catches it.
    at += 2 + Get16(&m[at]);
  }
  return at - start;
}

void SampleStore::AddExisting(const std::string& name, Bytes data) {
  // The npos index marks data held in the map itself: it takes part in name and content checks but
  // does not join files_.
  byKey_[Upper(name)] = Stored{std::string::npos, std::move(data)};
}

std::string SampleStore::UniqueName(const std::string& wanted) const {
  auto [stem, ext] = SplitExtension(wanted);
  std::string cleanExt;
  // The min lets an empty extension through, where substr(1) would throw.
  for (unsigned char c : ext.substr(std::min<size_t>(1, ext.size())))
    if (std::isalnum(c) && cleanExt.size() < 3) cleanExt += char(c);
  std::string cleanStem;
  for (unsigned char c : stem)
    if ((std::isalnum(c) || c == '_' || c == '-') && cleanStem.size() < 8) cleanStem += char(c);
  if (cleanStem.empty()) cleanStem = "SAMPLE";
  for (unsigned n = 1;; ++n) {
    const std::string suffix = "~" + std::to_string(n);
    // The stem gives way to the suffix so that the name stays within 8.3: "KICK DRUM.WAV" becomes
    // "KICKDR~1.WAV", and the tenth try is "KICKD~10.WAV".
    std::string name = cleanStem.substr(0, 8 - std::min<size_t>(8, suffix.size())) + suffix;
    if (!cleanExt.empty()) name += "." + cleanExt;
    if (IsSafeSampleName(name) && !byKey_.count(Upper(name))) return name;
  }
}

// Returns the name the data is now held under. Equal data is looked for only under the wanted
// name, so an unusable or clashing name adds a new file on every call.
std::string SampleStore::Store(const std::string& wanted, Bytes data) {
  if (IsSafeSampleName(wanted)) {
    auto found = byKey_.find(Upper(wanted));
    if (found == byKey_.end()) {
      // The index is taken before push_back, so it is that of the element about to be added.
      byKey_[Upper(wanted)] = Stored{files_.size(), {}};
      files_.push_back({wanted, std::move(data)});
      return wanted;
    }
    const Stored& s = found->second;
    const Bytes& held = s.index == std::string::npos ? s.existing : files_[s.index].data;
    if (held == data) return wanted;  // the same file, whatever the letter case
  }
  const std::string name = UniqueName(wanted);
  byKey_[Upper(name)] = Stored{files_.size(), {}};
  files_.push_back({name, std::move(data)});
  return name;
}

Bytes SampleStore::Strip(const Bytes& module, const std::string& moduleName) {
  Bytes m = module;
  if (m.size() < kOrders) Fail(moduleName, "too short for a module header");
  // Orders take one byte each and instrument offsets four: 64 orders and 10 instruments put the
  // sample table at 192 + 64 + 40 = 296.
  const size_t table = kOrders + Get16(&m[kOrderCount]) + 4 * size_t(Get16(&m[kInstrumentCount]));
  const size_t count = Get16(&m[kSampleCount]);
  if (table + 4 * count > m.size()) Fail(moduleName, "the sample table lies past the end of the file");

  for (size_t i = 0; i < count; ++i) {
    const size_t header = Get32(&m[table + 4 * i]);
    const std::string where = "sample " + std::to_string(i + 1);
    // Subtracting after the first comparison keeps a huge offset from wrapping round, as a sum
    // could.
    if (header > m.size() || m.size() - header < kSampleHeaderSize)
      Fail(moduleName, where + ": its header lies past the end of the file");
    if (int32_t(Get32(&m[header + kLength])) <= 0) continue;  // re-insertion skips it too

    size_t size;
    try {
      size = SampleDataSize(m, header);
    } catch (const StripError& e) {
      Fail(moduleName, where + ": " + e.what());
    }
    const size_t offset = Get32(&m[header + kDataOffset]);
    if (offset > m.size() || m.size() - offset < size) Fail(moduleName, where + ": its data lies past the end of the file");

    const std::string wanted = ReadName(m, header);
    Bytes data(m.begin() + offset, m.begin() + offset + size);
    // The bytes are zeroed, not removed, so the module keeps its length and all offsets in it stay
    // valid.
    std::fill(m.begin() + offset, m.begin() + offset + size, 0);
    const std::string name = Store(wanted, std::move(data));
    if (name != wanted) {
      // Clears 13 bytes, the field and the byte behind it, so that even a 12-character name ends
      // in a zero when ReadName or re-insertion reads it.
      std::fill(m.begin() + header + kName, m.begin() + header + kNameEnd + 1, 0);
      std::copy(name.begin(), name.end(), m.begin() + header + kName);
      // A usable name is changed only when other data holds it, so testing the wanted name again
      // is enough to tell the two reasons apart.
      warnings_.push_back(moduleName + ": " + where + " \"" + wanted + "\" stored as \"" + name +
                          "\" (the name was " + (IsSafeSampleName(wanted) ? "taken by other data)" : "not a usable file name)"));
    }
  }
  return m;
}

}  // namespace pack
