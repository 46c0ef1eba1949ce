// Writes a solid ACE 2.0 archive: the main header, then for each entry its
// file header and packed data. Entries are packed in the order given, all in
// one dictionary, with compression type 2 (LZ77 with the mode switches).
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "pack/ace/lz_encoder.h"
#include "pack/bytes.h"

namespace pack {

inline constexpr uint32_t kAttrReadOnly = 0x01, kAttrDirectory = 0x10, kAttrArchive = 0x20;

struct ArchiveEntry {
  std::string name;  // relative, folders separated by backslashes
  bool isFolder = false;
  uint32_t attributes = kAttrArchive;
  uint32_t dosTime = 0;
  Bytes data;
};

struct EntryReport {
  std::string name;
  size_t original = 0, packed = 0;
  std::string filter;  // the mode that packed it, "" for plain LZ77
};

struct Filtered;

struct ArchiveOptions {
  LzOptions lz;
  bool filters = true;
  unsigned dictionaryBits = 0;  // 10..22; 0 chooses one that holds all data
  // Chooses each file's filter; ChooseFilter when empty.
  std::function<Filtered(const Bytes&)> chooseFilter;
  // Called now and then with the bytes packed so far and the total.
  std::function<void(uint64_t done, uint64_t total)> progress;
};

// The smallest dictionary (in bits, 10..22) that holds `size` bytes.
unsigned DictionaryBits(uint64_t size);

// Throws std::length_error for an entry the format cannot hold (a name longer
// than a header allows, data of 4 GB or more).
Bytes WriteAceArchive(const std::vector<ArchiveEntry>& entries, const ArchiveOptions& options = {},
                      std::vector<EntryReport>* report = nullptr);

}  // namespace pack
