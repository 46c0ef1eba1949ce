/*
 * Packs a list of files and folders into the bytes of one solid ACE archive. The entries are
 * checked first, then filtered and joined into a single stream, whose length sets the dictionary
 * size unless the options do. One encoder then works through that stream in entry order, so a file
 * can draw on the data before it. Entry order, stream offsets and the filter mode left by the
 * previous entry must therefore stay in step throughout the second loop.
 */
#include "pack/ace/archive_writer.h"

#include <algorithm>
#include <stdexcept>

#include "ace/crc32.h"
#include "ace/format.h"
#include "ace/headers.h"
#include "pack/ace/filters.h"

namespace pack {
namespace {

constexpr uint8_t kVersion = 20;  // ACE 2.0
constexpr uint8_t kHostWin32 = 2;
constexpr uint8_t kQualityBest = 5;
constexpr size_t kFileHeaderFixed = 1 + 2 + 4 + 4 + 4 + 4 + 4 + 6 + 2;

// HEAD_CRC HEAD_SIZE, then the body.
void PutHeader(Bytes& out, const Bytes& body) {
  Put16(out, ace::header_crc(body.data(), body.size()));
  // The size counts the body alone, without the four bytes of checksum and size in front of it.
  Put16(out, uint32_t(body.size()));
  out.insert(out.end(), body.begin(), body.end());
}

Bytes MainHeader(uint32_t time) {
  Bytes h;
  h.reserve(32);
  Put8(h, ace::kHeaderMain);
  Put16(h, ace::kMainSolid);
  h.insert(h.end(), std::begin(ace::kSignature), std::end(ace::kSignature));
  Put8(h, kVersion);  // needed to extract
  Put8(h, kVersion);  // made by
  Put8(h, kHostWin32);
  Put8(h, 0);  // volume
  Put32(h, time);
  h.resize(h.size() + 8);  // reserved
  return h;
}

Bytes FileHeader(const ArchiveEntry& e, uint32_t packedSize, uint8_t method, uint16_t params) {
  Bytes h;
  h.reserve(kFileHeaderFixed + e.name.size());
  Put8(h, ace::kHeaderFile);
  // Folders carry no data, so nothing of them goes on to the next entry.
  Put16(h, ace::kFlagAddSize | (e.isFolder ? 0 : ace::kFileSolid));
  Put32(h, packedSize);
  Put32(h, uint32_t(e.data.size()));
  Put32(h, e.dosTime);
  Put32(h, e.isFolder ? (e.attributes | kAttrDirectory) : e.attributes);
  // The checksum covers the file's original bytes, not the filtered ones that get packed.
  Put32(h, e.isFolder ? 0xFFFFFFFFu : ace::crc32(e.data.data(), e.data.size()));
  Put8(h, method);
  Put8(h, kQualityBest);
  Put16(h, params);
  Put16(h, 0);  // reserved
  Put16(h, uint32_t(e.name.size()));
  PutText(h, e.name);
  return h;
}

}  // namespace

// Finds the smallest power of two that holds the size, within the format's limits: 5,000,000 bytes
// need 23 bits if those allow it, since 2^22 is 4,194,304.
unsigned DictionaryBits(uint64_t size) {
  unsigned bits = ace::kMinDictionaryBits;
  while (bits < ace::kMaxDictionaryBits && (uint64_t(1) << bits) < size) ++bits;
  return bits;
}

Bytes WriteAceArchive(const std::vector<ArchiveEntry>& entries, const ArchiveOptions& options,
                      std::vector<EntryReport>* report) {
  for (const ArchiveEntry& e : entries) {
    // Checked before anything is packed: the name must fit beside the fixed fields in one header.
    if (e.name.empty() || e.name.size() > ace::kMaxHeaderSize - kFileHeaderFixed)
      throw std::length_error("name too long for an archive header: " + e.name.substr(0, 80) + "...");
    if (e.data.size() >= 0xFFFFFFFFu) throw std::length_error("file of 4 GB or more: " + e.name);
  }

  // Every entry's filtered bytes in one buffer: the shared dictionary.
  std::vector<Filtered> filtered;
  Bytes stream;
  uint32_t newest = 0;
  for (const ArchiveEntry& e : entries) {
    // Exactly one element per entry, folders included, because the second loop looks them up by
    // the same index.
    if (!options.filters) filtered.push_back(Filtered{e.data, {}, ""});
    else filtered.push_back(options.chooseFilter ? options.chooseFilter(e.data) : ChooseFilter(e.data));
    stream.insert(stream.end(), filtered.back().data.begin(), filtered.back().data.end());
    newest = std::max(newest, e.dosTime);
  }
  // Zero means automatic; other values are clamped to the format's range.
  const unsigned bits = options.dictionaryBits ? std::clamp(options.dictionaryBits, ace::kMinDictionaryBits, ace::kMaxDictionaryBits)
                                               : DictionaryBits(stream.size());
  const uint16_t params = uint16_t(bits - ace::kMinDictionaryBits);
  LzEncoder encoder(stream, size_t(1) << bits, options.lz);

  Bytes out;
  PutHeader(out, MainHeader(newest));
  size_t at = 0;
  bool filterOn = false;  // the entry before ended in a mode other than LZ77
  for (size_t i = 0; i < entries.size(); ++i) {
    const ArchiveEntry& e = entries[i];
    if (options.progress) options.progress(at, stream.size());
    Bytes packed;
    uint8_t method = ace::kMethodBlocked;
    if (e.isFolder) {
      // No data.
    } else if (e.data.empty()) {
      method = ace::kMethodStored;
    } else {
      std::vector<ModeSwitch> switches = filtered[i].switches;
      // Whether a mode carries over into the next entry has not been seen:
      // such an entry starts with its own switch, as the archiver's do.
      if (filterOn && (switches.empty() || switches[0].at != 0))
        switches.insert(switches.begin(), ModeSwitch{0, {{ace::kModeLz77, ace::kModeBits}}});
      // Judged by the entry's own switches, not the one inserted above. Folders and empty files
      // skip this, so the mode survives them.
      filterOn = !filtered[i].switches.empty() && filtered[i].switches.back().params[0].first != ace::kModeLz77;
      // Switch positions count from the entry's start, the encoder's from the stream's: 100 in an
      // entry starting at 5000 becomes 5100.
      for (ModeSwitch& s : switches) s.at += at;
      packed = encoder.EncodeEntry(at, at + e.data.size(), switches);
    }
    // Written after encoding because the header holds the packed size.
    PutHeader(out, FileHeader(e, uint32_t(packed.size()), method, params));
    out.insert(out.end(), packed.begin(), packed.end());
    if (report) report->push_back({e.name, e.data.size(), packed.size(), filtered[i].name});
    // Advances by the filtered length while encoding used the original one, so a filter must keep
    // the length unchanged.
    at += filtered[i].data.size();
  }
  if (options.progress) options.progress(stream.size(), stream.size());
  return out;
}

}  // namespace pack
