// How many bytes of a module a sample file may overwrite at its sample's data
// offset, so that re-inserting it never touches what follows the sample's own
// data and never lengthens the module.
#pragma once

#include <cstdint>
#include <vector>

#include "modules/checked_file.h"
#include "modules/it_format.h"

// An uncompressed sample's data is exactly length × bytes per point ×
// channels. A compressed sample's size is known only from its blocks, which
// the module may no longer carry, so it may take the module's bytes up to the
// next thing the module's tables place after it (another sample's data, a
// header, a pattern, the message) or up to the end of the file.
class SampleRoom {
 public:
  SampleRoom(CheckedFile& module, uint64_t moduleSize, const it::Tables& tables)
      : module_(module), moduleSize_(moduleSize), tables_(tables) {}

  uint64_t For(uint32_t headerOffset, uint32_t dataOffset, int32_t length);

 private:
  // Reads the 32-bit or 16-bit field at `offset`, or gives nothing when the
  // field does not lie wholly inside the module.
  bool ReadU32At(uint64_t offset, uint32_t& value);
  bool ReadU16At(uint64_t offset, uint16_t& value);
  void CollectBoundaries();

  CheckedFile& module_;
  uint64_t moduleSize_;
  it::Tables tables_;
  bool collected_ = false;
  std::vector<uint64_t> boundaries_;  // sorted starts of the module's parts
};
