// What an archive holds, read for `pkr list`: the archive's own facts and one
// row per entry, printed as a table like the listings of unrar and 7-Zip, or
// as one JSON document for scripts.
#pragma once

#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "pkr/tool.h"

namespace pkrtool {

struct ArchiveFacts {
  unsigned creator_version = 0, extract_version = 0, host = 0, volume = 0;
  bool solid = false, multi_volume = false, sfx = false, comment = false, recovery = false, locked = false;
  std::string av;  // the authenticity (AV) string, stored bytes; empty when none
};

struct EntryRow {
  std::string name;  // as stored
  uint32_t time = 0, attributes = 0, crc32 = 0;  // crc32 as stored (the complement)
  uint64_t size = 0, packed = 0;  // packed: over every volume the entry spans
  unsigned method = 0, quality = 0, dictionary_bits = 0;
  bool encrypted = false, continued_from = false, continued_in = false;
  // The ACE 2.0 modes the entry's stream switches to (1 << mode each), when
  // decoding it found them; `filters_known` false otherwise.
  unsigned modes = 0;
  bool filters_known = false;
  bool folder() const;
};

struct Listing {
  ArchiveFacts facts;
  std::vector<EntryRow> entries;
  pkr::Failure failure;  // why the listing stopped early (status kOk when it did not)
  // Headers that did not check out, which the listing went on behind: the
  // name their bytes give ("" when none), with failure's fields.
  std::vector<std::pair<std::string, pkr::Failure>> damaged;
  uint64_t trailing = 0;  // bytes after the end of the archive
};

// Reads the archive's facts and entries. With `decode`, ACE 2.0 entries are
// decoded (solid ones need the entries before them) to learn their filters.
Listing read_listing(const char* archive, bool decode);

// Names as the user's system shows them (the stored bytes converted).
using ShowName = std::function<std::string(const std::string& stored)>;

void print_table(std::FILE* out, const char* archive, const Listing& listing, const ShowName& show);
void print_json(std::FILE* out, const char* archive, const Listing& listing, const ShowName& show,
                const std::string& code_page, const std::string& error);

}  // namespace pkrtool
