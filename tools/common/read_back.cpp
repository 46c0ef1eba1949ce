/*
 * Walks the finished archive in step with the writer's reports. ReadBack advances the reader one
 * header per report, and CheckEntry compares that header, then decodes the entry into a Checksum
 * that keeps only a CRC and a byte count, so no decoded file is held in memory. Each mismatch ends
 * in Fault, which throws.
 */
#include "tools/common/read_back.h"

#include <fstream>
#include <string>

#include "ace/decode/archive.h"
#include "ace/format/crc32.h"
#include "ace/decode/decoder.h"

namespace pack {
namespace {

namespace fs = std::filesystem;

// The archive as the reader sees it: the file from `start` on, one volume.
class FileFrom final : public ace::Source, public ace::Volumes {
 public:
  FileFrom(const fs::path& file, uint64_t start) : stream_(file, std::ios::binary), start_(start) {}
  bool Opened() const { return stream_.is_open(); }

  long read(void* buffer, size_t size) override {
    stream_.read(static_cast<char*>(buffer), std::streamsize(size));
    if (stream_.bad()) return -1;
    const long got = long(stream_.gcount());
    // Reaching the end of the file sets the stream's fail state. Clearing it reports the end as a
    // short or zero count, while a real read error has already returned -1.
    stream_.clear();
    return got;
  }
  bool seek(uint64_t position) override {
    stream_.clear();
    // Positions count from the archive's first byte: with start_ 1000, position 20 is byte 1020 of
    // the file.
    return bool(stream_.seekg(std::streamoff(start_ + position)));
  }
  // The object is its own only volume, rewound on opening; any higher index gets null. ReadBack
  // owns it and declares it before the reader, so it outlives the reader.
  ace::Source* open_volume(unsigned index) override { return index == 0 && seek(0) ? this : nullptr; }

 private:
  std::ifstream stream_;
  uint64_t start_;
};

class Checksum final : public ace::Output {
 public:
  ace::Status write(const uint8_t* data, size_t size) override {
    crc = ace::crc32_update(crc, data, size);
    bytes += size;
    return ace::kOk;
  }
  // Compared as it stands, with no final inversion, so the report's CRC must be in the same form.
  uint32_t crc = ace::kCrcInit;
  uint64_t bytes = 0;
};

[[noreturn]] void Fault(const std::string& what) {
  throw ReadBackError("internal fault: the archive just written does not read back (" + what +
                      "); nothing was kept. Please report this with the input.");
}

std::string Status(ace::Status s) { return "reader result " + std::to_string(int(s)); }

// Expects the reader to stand on the entry that next() has just reached. The header is checked
// before decoding because its size tells the decoder how much to produce.
void CheckEntry(ace::ArchiveReader& reader, ace::Decoder& decoder, const ace::EntryReport& want) {
  const ace::FileHeader& got = reader.entry();
  const std::string name(reader.entry_name());
  if (name != want.name) Fault("entry " + want.name + " is read as " + name);
  if (got.is_directory() != want.is_folder || got.original_size != want.original)
    Fault("entry " + name + " has the wrong kind or size");
  if (want.is_folder) return;
  if (got.crc32 != want.crc) Fault("entry " + name + " has the wrong CRC in its header");
  Checksum out;
  ace::Status s = decoder.start(got);
  if (s == ace::kOk) s = decoder.decode(reader, got.original_size, out);
  if (s != ace::kOk) Fault("entry " + name + ": " + Status(s));
  if (out.bytes != want.original || out.crc != want.crc) Fault("entry " + name + " decodes to other bytes");
}

}  // namespace

void ReadBack(const fs::path& file, uint64_t start, const std::vector<ace::EntryReport>& written) {
  FileFrom source(file, start);
  if (!source.Opened()) Fault("cannot open " + file.string());
  ace::ArchiveReader reader(source);
  if (const ace::Status s = reader.open(0); s != ace::kOk) Fault("main header: " + Status(s));
  ace::Decoder decoder;
  for (const ace::EntryReport& want : written) {
    const ace::Status s = reader.next();
    if (s == ace::kEnd) Fault("entry " + want.name + " is missing");
    if (s != ace::kOk) Fault("header of " + want.name + ": " + Status(s));
    CheckEntry(reader, decoder, want);
  }
  // One more step must find the end. With an empty list this is the only check after the main
  // header.
  if (const ace::Status s = reader.next(); s != ace::kEnd) Fault("more entries than were written: " + Status(s));
}

}  // namespace pack
