/*
 * Reads an archive's headers, and on request its data, into a Listing and prints that as a table
 * or as JSON. read_listing walks the entries with one reader; when asked to decode, it runs each
 * entry's data through a decoder and throws the output away, to learn the filters used and the
 * packed size over all volumes. Read errors and damaged headers are recorded in the Listing, so
 * what was read before them can still be printed. The print functions format a finished Listing
 * and do not touch the archive.
 */
#include "tools/pkr/listing.h"

#include <cinttypes>
#include <cstring>

#include "ace/format/crc32.h"
#include "ace/decode/decoder.h"
#include "ace/format/format.h"
#include "pkr/archive_files.h"
#include "platform/dos_time.h"
#include "contract/installer.h"
#include "tools/pkr/terminal_text.h"

namespace pkrtool {
namespace {

// As far as the library's callers look for an archive behind a stub.
constexpr uint64_t kScan = contract::kArchiveScanBytes;

// The entry's packed data as the decoder reads it, counted over its volumes.
class CountedInput final : public ace::Input {
 public:
  // Keeps a reference to the reader, which must outlive this object. One object serves one entry,
  // since the count starts at zero.
  explicit CountedInput(ace::ArchiveReader& reader) : reader_(reader) {}
  ace::Status read(uint8_t* buffer, size_t size, size_t& got) override {
    const ace::Status status = reader_.read_packed(buffer, size, got);
    // Counted before the status is returned, so bytes that arrive together with an error are
    // included.
    bytes += got;
    return status;
  }
  // Reads what the decoder left.
  ace::Status drain() {
    // Goes through read() rather than the reader, so the bytes the decoder did not ask for are
    // counted as well. A read that yields nothing marks the end.
    uint8_t buffer[1 << 15];
    size_t got;
    do {
      if (const ace::Status status = read(buffer, sizeof buffer, got); status != ace::kOk) return status;
    } while (got > 0);
    return ace::kOk;
  }
  uint64_t bytes = 0;

 private:
  ace::ArchiveReader& reader_;
};

// The decoder needs somewhere to write, but the listing wants just its modes and whether it
// succeeded.
class Discard final : public ace::Output {
 public:
  ace::Status write(const uint8_t*, size_t) override { return ace::kOk; }
};

ArchiveFacts facts_of(const ace::MainHeader& main) {
  ArchiveFacts f;
  f.creator_version = main.creator_version;
  f.extract_version = main.extract_version;
  f.host = main.host;
  f.volume = main.volume;
  f.solid = main.flags & ace::kMainSolid;
  f.multi_volume = main.flags & ace::kMainMultiVolume;
  f.sfx = main.flags & ace::kMainSfx;
  f.comment = main.flags & ace::kFlagComment;
  f.recovery = main.flags & ace::kMainRecovery;
  f.locked = main.flags & ace::kMainLocked;
  // The text is taken by its stored length, not up to a zero byte.
  f.av.assign(reinterpret_cast<const char*>(main.av), main.av_size);
  return f;
}

EntryRow row_of(const ace::ArchiveReader& reader) {
  const ace::FileHeader& e = reader.entry();
  EntryRow row;
  row.name = reader.entry_name();
  row.time = e.time;
  row.attributes = e.attributes;
  row.crc32 = e.crc32;
  row.size = e.original_size;
  // This is the size from the current header alone. For an entry split over volumes, read_listing
  // replaces it with the counted total when it reads the data.
  row.packed = e.packed_size;
  row.method = e.method;
  row.quality = e.quality;
  row.dictionary_bits = ace::dictionary_bits(e.params);
  row.encrypted = e.flags & ace::kFilePassword;
  row.continued_from = e.flags & ace::kFileContinuedFromPrevious;
  row.continued_in = e.flags & ace::kFileContinuedInNext;
  return row;
}

}  // namespace

bool EntryRow::folder() const { return attributes & ace::kAttrDirectory; }

Listing read_listing(const char* archive, bool decode) {
  Listing listing;
  pkr::ArchiveFiles files(archive);
  ace::ArchiveReader reader(files);
  ace::Status status = reader.open(kScan);
  // Without a readable main header there are no facts to fill in, so the listing returns with just
  // its failure status set.
  if (status != ace::kOk) {
    listing.failure.status = status;
    return listing;
  }
  listing.facts = facts_of(reader.main());
  // One decoder serves all entries, because in a solid archive an entry may refer back to data of
  // the entries before it.
  ace::Decoder decoder;
  // Holds the caller's wish, as decode itself may be switched off below while counting must go on.
  const bool count = decode;  // packed sizes over all volumes: the data is read anyway
  // A damaged header does not end the walk: it is noted and the next entry is tried. Any other
  // status leaves the loop.
  while ((status = reader.next()) == ace::kOk || reader.cause() == ace::Cause::kDamagedHeader) {
    if (status != ace::kOk) {
      listing.damaged.push_back({reader.entry_name(), {status, reader.cause(), 0, reader.damage_at()}});
      continue;
    }
    EntryRow row = row_of(reader);
    if (count) {
      CountedInput in(reader);
      Discard out;
      // An entry that starts in an earlier volume cannot be decoded from here,
      // and in a solid archive the entries after one that fails cannot either.
      const bool decodable =
          decode && !row.folder() && !row.continued_from && decoder.start(reader.entry()) == ace::kOk;
      row.filters_known = decodable && decoder.decode(in, row.size, out) == ace::kOk;
      if (decodable) row.modes = decoder.modes();
      // In a solid archive the first file that fails switches decoding off for the rest. Folders
      // carry no data to decode and so do not count as failures; in an archive that is not solid,
      // each entry gets its own try.
      if (!row.filters_known && !row.folder() && listing.facts.solid) decode = false;
      // The decoder's own failure is not kept as an error; it merely leaves the filters unknown. A
      // failure to read the remaining data does end the listing.
      status = in.drain();
      row.packed = in.bytes;
    }
    // The row is added before the status is tested, so an entry whose data breaks off is still
    // listed, with the bytes counted so far.
    listing.entries.push_back(row);
    if (status != ace::kOk) break;
  }
  // kEnd is the regular way out of the loop; whatever else stopped it becomes the listing's
  // failure.
  if (status != ace::kEnd) listing.failure = {status, reader.cause_of(status), reader.missing_volume()};
  listing.trailing = reader.trailing_bytes();
  return listing;
}

namespace {

// Versions are stored as tenths: 20 gives \"2.0\".
std::string version(unsigned v) { return std::to_string(v / 10) + "." + std::to_string(v % 10); }

// The format must take six unsigned numbers, year to second. The table and the JSON differ in the
// separator between date and time.
std::string date_time(uint32_t t, const char* format) {
  char text[32];
  const dos_time::Parts p = dos_time::Split(t);
  std::snprintf(text, sizeof text, format, p.year, p.month, p.day, p.hour, p.minute, p.second);
  return text;
}

// Folder, read-only, hidden, system, archive: the DOS attributes as 7-Zip
// shows them.
std::string attributes(uint32_t a) {
  // Letters and bits pair up by index, and a dot stands for a clear bit: a read-only file with the
  // archive bit gives \".R..A\".
  const char letters[] = "DRHSA";
  const uint32_t bits[] = {ace::kAttrDirectory, ace::kAttrReadOnly, ace::kAttrHidden, ace::kAttrSystem,
                           ace::kAttrArchive};
  std::string out;
  for (int i = 0; i < 5; ++i) out += a & bits[i] ? letters[i] : '.';
  return out;
}

// The filters of ACE 2.0's modes that an entry used, by name.
std::vector<const char*> filter_names(unsigned modes) {
  std::vector<const char*> names;
  // Bit n of modes stands for mode number n. The shift binds tighter than the &, so no brackets
  // are needed.
  if (modes & 1u << ace::kModeExe) names.push_back("EXE");
  if (modes & 1u << ace::kModeDelta) names.push_back("DELTA");
  // The sound modes form a range and are reported under one name, so the loop stops at the first
  // one found.
  for (unsigned m = ace::kModeSoundFirst; m <= ace::kModeSoundLast; ++m)
    if (modes & 1u << m) {
      names.push_back("SOUND");
      break;
    }
  if (modes & 1u << ace::kModePic) names.push_back("PIC");
  return names;
}

// The text before the colon is also used by print_json as the method's name, so a change to this
// form changes the JSON. A trailing \"?\" says that the entry was not decoded to its end and
// filters may be absent from the list.
std::string method(const EntryRow& e) {
  if (e.folder()) return "folder";
  switch (e.method) {
    case ace::kMethodStored: return "stored";
    case ace::kMethodLz77: return "ACE1.0:" + std::to_string(e.quality);
    case ace::kMethodBlocked: {
      std::string text = "ACE2.0:" + std::to_string(e.quality);
      for (const char* f : filter_names(e.modes)) text += std::string(" ") + f;
      return e.filters_known ? text : text + " ?";
    }
    default: return "method " + std::to_string(e.method);
  }
}

// Packed size as a share of the original, as unrar shows it.
std::string ratio(uint64_t packed, uint64_t size) {
  if (size == 0) return "-";
  // Adding half the size rounds to the nearest percent: 2 of 3 bytes gives (200 + 1) / 3 = 67.
  // Data that grew shows more than 100%.
  return std::to_string(unsigned((packed * 100 + size / 2) / size)) + "%";
}

// The usual CRC-32 (the stored field's complement), as other tools show it.
std::string crc(const EntryRow& e) {
  if (e.folder()) return "-";
  // Eight hex digits and the terminating zero.
  char text[9];
  std::snprintf(text, sizeof text, "%08" PRIX32, ace::usual_crc32(e.crc32));
  return text;
}

struct Totals {
  uint64_t files = 0, folders = 0, size = 0, packed = 0;
};

// Adds up the listed entries; those with a damaged header are kept apart in the listing and do not
// count here.
Totals totals(const Listing& listing) {
  Totals t;
  for (const EntryRow& e : listing.entries) {
    (e.folder() ? t.folders : t.files) += 1;
    t.size += e.size;
    t.packed += e.packed;
  }
  return t;
}

std::string yes_no(bool b) { return b ? "yes" : "no"; }

// \uXXXX, as a surrogate pair above U+FFFF.
std::string json_escape(uint32_t c) {
  char text[16];
  // U+1F600 shows the split: less 0x10000 it is 0xF600, whose upper part 0x3D gives d83d, and the
  // low ten bits 0x200 give de00. Both escapes take 12 characters, which fit the buffer.
  if (c > 0xFFFF)
    std::snprintf(text, sizeof text, "\\u%04x\\u%04x", 0xD800 + ((c - 0x10000) >> 10), 0xDC00 + (c & 0x3FF));
  else
    std::snprintf(text, sizeof text, "\\u%04x", c);
  return text;
}

// A JSON string; a byte that starts no UTF-8 sequence (a name that could not
// be converted) becomes the character of its number, and the characters a
// terminal would act on are escaped too, for scripts that show what they read.
std::string quoted(const std::string& s) {
  std::string out = "\"";
  for (size_t i = 0; i < s.size();) {
    size_t n;
    const uint32_t decoded = decode_utf8(s, i, n);
    const uint32_t c = n == 0 ? static_cast<unsigned char>(s[i]) : decoded;
    if (c == '"' || c == '\\') {
      out += '\\';
      out += char(c);
    } else if (n == 0 || is_hidden_character(c)) {
      out += json_escape(c);
    } else {
      out.append(s, i, n);
    }
    // Moves on by at least one byte, so undecodable input cannot hold the loop in place.
    i += n == 0 ? 1 : n;
  }
  return out + "\"";
}

std::string volume_text(const ArchiveFacts& f) {
  // Volumes are numbered from 0 in the header and from 1 for the user.
  return f.multi_volume ? "multi-volume, volume " + std::to_string(f.volume + 1) : "single volume";
}

}  // namespace

// Names pass through show first and terminal_text second, so that characters a terminal would act
// on are handled in the text that is really printed.
void print_table(std::FILE* out, const char* archive, const Listing& listing, const ShowName& show) {
  const ArchiveFacts& f = listing.facts;
  std::fprintf(out, "Archive: %s\n", terminal_text(archive).c_str());
  std::fprintf(out, "ACE archive made by ACE %s%s, needs ACE %s to extract; %s; %s%s\n",
               version(f.creator_version).c_str(), f.host == 2 ? " on Win32" : "", version(f.extract_version).c_str(),
               f.solid ? "solid" : "not solid", volume_text(f).c_str(), f.sfx ? "; self-extracting" : "");
  std::fprintf(out, "Comment: %s, recovery record: %s, locked: %s, authenticity: %s\n\n", yes_no(f.comment).c_str(),
               yes_no(f.recovery).c_str(), yes_no(f.locked).c_str(),
               f.av.empty() ? "none" : ("\"" + terminal_text(show(f.av)) + "\"").c_str());
  const char* rule = "---------- -------- ----- ------------ ------------ ----- ------------------ -------- -- ----";
  std::fprintf(out, "%-10s %-8s %-5s %12s %12s %5s %-18s %-8s    %s\n%s\n", "Date", "Time", "Attr", "Size", "Packed",
               "Ratio", "Method", "CRC-32", "Name", rule);
  for (const EntryRow& e : listing.entries) {
    // The two marks have fixed places, so an encrypted entry that spans volumes shows \"*+\" and
    // one without either shows two blanks.
    const char mark[3] = {e.encrypted ? '*' : ' ', e.continued_from || e.continued_in ? '+' : ' ', '\0'};
    std::fprintf(out, "%s %s %12" PRIu64 " %12" PRIu64 " %5s %-18s %-8s %s %s\n",
                 date_time(e.time, "%04u-%02u-%02u %02u:%02u:%02u").c_str(), attributes(e.attributes).c_str(), e.size,
                 e.packed, e.folder() ? "" : ratio(e.packed, e.size).c_str(), method(e).c_str(), crc(e).c_str(), mark,
                 terminal_text(show(e.name)).c_str());
  }
  const Totals t = totals(listing);
  // The blank 25 columns cover date, time and attributes (10 + 1 + 8 + 1 + 5), which puts the sums
  // under their own columns.
  std::fprintf(out, "%s\n%-25s %12" PRIu64 " %12" PRIu64 " %5s %" PRIu64 " files, %" PRIu64 " folders\n", rule, "",
               t.size, t.packed, ratio(t.packed, t.size).c_str(), t.files, t.folders);
  std::fprintf(out, "Marks: * encrypted, + continued across volumes; ? filters not all known (the entry was not decoded)\n");
}

// The error text comes from the caller, as this function does not look at the listing's failure or
// its damaged entries. Strings from the archive or the command line go through quoted; texts made
// here from fixed words and numbers are printed as they are.
void print_json(std::FILE* out, const char* archive, const Listing& listing, const ShowName& show,
                const std::string& code_page, const std::string& error) {
  const ArchiveFacts& f = listing.facts;
  auto flag = [](bool b) { return b ? "true" : "false"; };
  std::fprintf(out,
               "{\"archive\": {\"path\": %s, \"made_by_version\": \"%s\", \"extract_version\": \"%s\", \"host\": %u, "
               "\"solid\": %s, \"multi_volume\": %s, \"volume\": %u, \"self_extracting\": %s, \"comment\": %s, "
               "\"recovery_record\": %s, \"locked\": %s, \"authenticity\": %s, \"name_code_page\": %s},\n",
               quoted(archive).c_str(), version(f.creator_version).c_str(), version(f.extract_version).c_str(), f.host,
               flag(f.solid), flag(f.multi_volume), f.volume + 1, flag(f.sfx), flag(f.comment), flag(f.recovery),
               flag(f.locked), f.av.empty() ? "null" : quoted(show(f.av)).c_str(),
               code_page.empty() ? "null" : quoted(code_page).c_str());
  std::fprintf(out, " \"entries\": [");
  // Written before each entry and changed after the first, so no comma trails the last one and an
  // empty list stays valid JSON.
  const char* separator = "\n";
  for (const EntryRow& e : listing.entries) {
    // null means the filters are unknown because a blocked entry was not fully decoded. An empty
    // list means that none were used or that the method has none.
    std::string filters = "null";
    if (e.filters_known || e.method != ace::kMethodBlocked) {
      filters = "[";
      for (const char* name : filter_names(e.filters_known ? e.modes : 0))
        filters += std::string(filters.size() > 1 ? ", " : "") + quoted(name);
      filters += "]";
    }
    // The method is cut at its colon, so \"ACE2.0:5 EXE\" gives \"ACE2.0\", with level and filters
    // in fields of their own. A text without a colon is kept whole, because find then returns
    // npos.
    std::fprintf(out,
                 "%s  {\"name\": %s, \"folder\": %s, \"time\": \"%s\", \"attributes\": \"%s\", \"size\": %" PRIu64
                 ", \"packed\": %" PRIu64 ", \"method\": \"%s\", \"level\": %u, \"dictionary_bits\": %u, "
                 "\"filters\": %s, \"crc32\": %s, \"encrypted\": %s, \"continued_from_previous\": %s, "
                 "\"continued_in_next\": %s}",
                 separator, quoted(show(e.name)).c_str(), flag(e.folder()),
                 date_time(e.time, "%04u-%02u-%02uT%02u:%02u:%02u").c_str(), attributes(e.attributes).c_str(), e.size,
                 e.packed, e.folder() ? "folder" : method(e).substr(0, method(e).find(':')).c_str(), e.quality,
                 e.dictionary_bits, filters.c_str(), e.folder() ? "null" : quoted(crc(e)).c_str(), flag(e.encrypted),
                 flag(e.continued_from), flag(e.continued_in));
    separator = ",\n";
  }
  const Totals t = totals(listing);
  // The ratio is null when the sizes add up to zero, instead of the table's \"-\".
  std::fprintf(out,
               "],\n \"totals\": {\"files\": %" PRIu64 ", \"folders\": %" PRIu64 ", \"size\": %" PRIu64
               ", \"packed\": %" PRIu64 ", \"ratio\": %s},\n \"error\": %s}\n",
               t.files, t.folders, t.size, t.packed, t.size ? quoted(ratio(t.packed, t.size)).c_str() : "null",
               error.empty() ? "null" : quoted(error).c_str());
}

}  // namespace pkrtool
