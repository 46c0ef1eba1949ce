// Real modules taken apart as the package keeps them, for the checks of the
// sample repair (native and under Windows).
#pragma once

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "modules/it_format.h"

namespace module_fixture {

using Bytes = std::vector<uint8_t>;

inline Bytes ReadAll(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), {});
}

inline void WriteAll(const std::filesystem::path& path, const Bytes& bytes) {
  std::filesystem::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

inline void PutU32(Bytes& bytes, uint64_t offset, uint32_t value) {
  for (int i = 0; i < 4; ++i) bytes[offset + i] = uint8_t(value >> (8 * i));
}

struct Sample : it::SampleHeader {
  uint64_t dataSize = 0;  // bytes of data at dataOffset
};

// The module's samples in table order, or nothing when a table or header lies
// outside the module or a sample's data runs past its end.
inline std::optional<std::vector<Sample>> ReadSamples(const Bytes& bytes) {
  it::ByteReader module(bytes);
  std::vector<Sample> samples;
  try {
    const it::Tables tables = it::ReadTables(module);
    for (uint32_t i = 0; i < tables.samples; ++i) {
      Sample s{it::ReadSample(module, tables, i)};
      const std::optional<uint64_t> size = it::SampleDataSize(module, s);
      if (uint64_t{s.at} + it::kSampleHeaderSize > bytes.size() || !size) return std::nullopt;
      if (*size && s.dataOffset + *size > bytes.size()) return std::nullopt;
      s.dataSize = *size;
      samples.push_back(s);
    }
  } catch (const std::out_of_range&) {
    return std::nullopt;
  }
  return samples;
}

// Fills the name field and the zero byte after it.
inline void PutName(Bytes& bytes, const Sample& s, const std::string& name) {
  for (uint32_t i = 0; i <= it::kSampleFileNameWidth; ++i)
    bytes[s.at + it::kSampleFileName + i] = i < name.size() ? name[i] : 0;
}

// Every sample that has data gets a name of its own (real modules share names
// or leave them empty), its data goes to a file of that name in other letter
// case, and the data in the module is zeroed.
struct Split {
  Bytes original;  // the module with the new names and its data in place
  Bytes stripped;
  std::map<std::string, Bytes> files;
  std::vector<Sample> samples;  // empty when the tables are unreadable
};

inline Split SplitModule(const Bytes& module) {
  Split split{module, {}, {}, ReadSamples(module).value_or(std::vector<Sample>{})};
  for (size_t i = 0; i < split.samples.size(); ++i) {
    const auto& s = split.samples[i];
    if (!s.Restored()) continue;
    std::string number = std::to_string(i);
    if (number.size() < 2) number.insert(0, 1, '0');
    PutName(split.original, s, "Smp" + number + ".Raw");
    auto data = split.original.begin() + s.dataOffset;
    split.files["SMP" + number + ".RAW"] = Bytes(data, data + s.dataSize);
  }
  split.stripped = split.original;
  for (const auto& s : split.samples) {
    if (s.Restored()) std::fill_n(split.stripped.begin() + s.dataOffset, s.dataSize, 0);
  }
  return split;
}

}  // namespace module_fixture
