/*
 * Takes the sample data out of music modules and collects it as named files. Strip checks a
 * module's tables, then for each sample copies the data out, zeroes its range and lets Store
 * choose the file name, writing a changed name back into the sample header. The map of upper-case
 * names is shared by all modules handled by one SampleStore, so equal samples can share a file.
 * Files already in the folder must be registered with AddExisting before the first Strip, or their
 * names may be given away.
 */
#include "tools/morvik-pack/sample_strip.h"

#include <algorithm>
#include <cctype>
#include <cstring>

#include "modules/it_format.h"
#include "tools/common/folder_entries.h"

namespace pack {
namespace {

std::string Upper(std::string s) {
  // The cast matters for bytes above 127: toupper is undefined for negative values other than EOF.
  for (char& c : s) c = char(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

[[noreturn]] void Fail(const std::string& module, const std::string& what) {
  throw StripError(module + ": " + what);
}

// The name as re-insertion reads it: the bytes from the name field up to the
// first zero, which may lie past the field.
std::string ReadName(const ace::Bytes& m, size_t header) {
  std::string name;
  for (size_t at = header + it::kSampleFileName; at < m.size() && m[at]; ++at) name += char(m[at]);
  return name;
}

// The extension keeps its dot: KICK.WAV gives KICK and .WAV. A name whose only dot comes first
// counts as all stem.
std::pair<std::string, std::string> SplitExtension(const std::string& name) {
  const size_t dot = name.rfind('.');
  if (dot == std::string::npos || dot == 0) return {name, ""};
  return {name.substr(0, dot), name.substr(dot)};
}

}  // namespace

bool IsSafeSampleName(const std::string& name) { return name.size() <= it::kSampleFileNameWidth && IsPortableName(name); }

void SampleStore::AddExisting(const std::string& name, ace::Bytes data) {
  // The index npos marks a file that is not in files_; its content is kept here for comparison in
  // Store.
  byKey_[Upper(name)] = Stored{std::string::npos, std::move(data)};
}

// Cleans the name to an 8.3 form and counts up until it is free. \"BASS DRUM.SAMPLE\" gives
// BASSDRUM and SAM, then BASSDR~1.SAM, which fills the 12-byte field exactly.
std::string SampleStore::UniqueName(const std::string& wanted) const {
  auto [stem, ext] = SplitExtension(wanted);
  std::string cleanExt;
  for (unsigned char c : ext.substr(std::min<size_t>(1, ext.size())))
    if (std::isalnum(c) && cleanExt.size() < 3) cleanExt += char(c);
  std::string cleanStem;
  for (unsigned char c : stem)
    if ((std::isalnum(c) || c == '_' || c == '-') && cleanStem.size() < 8) cleanStem += char(c);
  if (cleanStem.empty()) cleanStem = "SAMPLE";
  for (unsigned n = 1;; ++n) {
    const std::string suffix = "~" + std::to_string(n);
    std::string name = cleanStem.substr(0, 8 - std::min<size_t>(8, suffix.size())) + suffix;
    if (!cleanExt.empty()) name += "." + cleanExt;
    if (IsSafeSampleName(name) && !byKey_.count(Upper(name))) return name;
  }
}

std::string SampleStore::Store(const std::string& wanted, ace::Bytes data) {
  if (IsSafeSampleName(wanted)) {
    auto found = byKey_.find(Upper(wanted));
    if (found == byKey_.end()) {
      // The index is taken before push_back, so it names the element about to be added.
      byKey_[Upper(wanted)] = Stored{files_.size(), {}};
      files_.push_back({wanted, std::move(data)});
      return wanted;
    }
    const Stored& s = found->second;
    const ace::Bytes& held = s.index == std::string::npos ? s.existing : files_[s.index].data;
    if (held == data) return wanted;  // the same file, whatever the letter case
  }
  // Reached when the name is unusable or held by other data. Renamed files are not compared with
  // each other: a third KICK equal to the second becomes KICK~2.
  const std::string name = UniqueName(wanted);
  byKey_[Upper(name)] = Stored{files_.size(), {}};
  files_.push_back({name, std::move(data)});
  return name;
}

ace::Bytes SampleStore::Strip(const ace::Bytes& module, const std::string& moduleName) {
  // The edits go into a copy, because the room for each sample is measured on the untouched
  // module. If a later sample fails, those stored so far remain in the store.
  ace::Bytes m = module;
  if (m.size() < it::kOrderList) Fail(moduleName, "too short for a module header");
  it::ByteReader fields(m);
  const it::Tables tables = it::ReadTables(fields);
  if (tables.PatternEntry(0) > m.size()) Fail(moduleName, "the sample table lies past the end of the file");
  // The room is the repair's, measured as the repair sees the module: with the
  // samples before written back, so, for parts that do not overlap, whole.
  it::ByteReader whole(module);
  it::SampleRoom room(whole, tables);

  for (uint32_t i = 0; i < tables.samples; ++i) {
    const uint32_t header = fields.Read(tables.SampleEntry(i), 4);
    const std::string where = "sample " + std::to_string(i + 1);
    if (header > m.size() || m.size() - header < it::kSampleHeaderSize)
      Fail(moduleName, where + ": its header lies past the end of the file");
    const it::SampleHeader sample = it::ReadSampleHeader(fields, header);
    if (!sample.Restored()) continue;  // re-insertion skips it too

    const std::optional<uint64_t> size = it::SampleDataSize(fields, sample);
    if (!size) Fail(moduleName, where + ": compressed sample data runs past the end of the file");
    const size_t offset = sample.dataOffset;
    // Comparing the offset first keeps the subtraction from wrapping below zero.
    if (offset > m.size() || m.size() - offset < *size) Fail(moduleName, where + ": its data lies past the end of the file");
    if (*size > room.For(sample))
      Fail(moduleName, where + ": its data runs into another part of the module, which the installer never overwrites");

    const std::string wanted = ReadName(m, header);
    ace::Bytes data(m.begin() + offset, m.begin() + offset + *size);
    std::fill(m.begin() + offset, m.begin() + offset + *size, 0);
    const std::string name = Store(wanted, std::move(data));
    if (name != wanted) {
      const auto field = m.begin() + header + it::kSampleFileName;
      // Clears one byte more than the field's width, so that a full 12-character name still ends
      // in a zero for ReadName's rule.
      std::fill(field, field + it::kSampleFileNameWidth + 1, 0);
      std::copy(name.begin(), name.end(), field);
      warnings_.push_back(moduleName + ": " + where + " \"" + wanted + "\" stored as \"" + name +
                          "\" (the name was " + (IsSafeSampleName(wanted) ? "taken by other data)" : "not a usable file name)"));
    }
  }
  return m;
}

}  // namespace pack
