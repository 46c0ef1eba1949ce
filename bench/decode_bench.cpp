// Decoding speed against zlib and libdeflate: decodes every entry of ACE
// archives from memory and, in the same run, inflates the same originals
// compressed at level 9 by zlib (with zlib's inflate) and by libdeflate (with
// libdeflate's). Prints MB/s of output for each and the ratios. The peers
// inflate each file on its own, as ACE decodes entries; the solid columns
// have them inflate one stream of all the files of an archive, CRC-32 taken
// per file, as a solid archive's entries share one dictionary: the one-by-one
// columns flatter ACE on small files, the solid ones show the full distance.
//   decode_bench [ARCHIVE...]   (default: the compressed corpus archives and
//                                a generated archive of many small entries)
//   decode_bench --write-small FILE   writes that generated archive, for
//                                     profiling it with other tools
// The ratios are the warm ACE rate over each peer's, each the best of ten
// short rounds; the closing line has their geometric means over the archives
// (an arithmetic mean of MB/s would be the fastest archive's).
#include <libdeflate.h>
#include <zlib.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "ace/decode/archive.h"
#include "ace/format/crc32.h"
#include "ace/decode/decoder.h"
#include "bench/memory_archive.h"
#include "ace/encode/archive_writer.h"
#include "contract/installer.h"

namespace {

using Bytes = std::vector<uint8_t>;
using Clock = std::chrono::steady_clock;

constexpr int kRounds = 10;
constexpr double kRoundSeconds = 0.1;

using bench::OneVolume;

class Keep final : public ace::Output {
 public:
  Bytes* into = nullptr;
  uint64_t bytes = 0;
  uint32_t crc = ace::kCrcInit;
  ace::Status write(const uint8_t* data, size_t size) override {
    if (into) into->insert(into->end(), data, data + size);
    crc = ace::crc32_update(crc, data, size);
    bytes += size;
    return ace::kOk;
  }
};

// Decodes the archive once; false when anything fails.
bool decode_archive(const Bytes& archive, ace::Decoder& decoder, std::vector<Bytes>* originals, uint64_t& bytes) {
  OneVolume volume(archive);
  ace::ArchiveReader reader(volume);
  decoder.reset();
  if (reader.open(contract::kArchiveScanBytes) != ace::kOk) return false;
  ace::Status status;
  while ((status = reader.next()) == ace::kOk) {
    if (reader.entry().is_directory()) continue;
    Keep keep;
    if (originals) keep.into = &originals->emplace_back();
    if (decoder.start(reader.entry()) != ace::kOk) return false;
    if (decoder.decode(reader, reader.entry().original_size, keep) != ace::kOk) return false;
    if (keep.crc != reader.entry().crc32) return false;
    bytes += keep.bytes;
  }
  return status == ace::kEnd;
}

// Runs `work` (which reports bytes produced) until at least `seconds` passed; MB/s.
template <typename Work>
double measure(Work work, double seconds) {
  uint64_t bytes = 0;
  const auto start = Clock::now();
  double elapsed;
  do {
    bytes += work();
    elapsed = std::chrono::duration<double>(Clock::now() - start).count();
  } while (elapsed < seconds);
  return double(bytes) / elapsed / 1e6;
}

// Thousands of files of 40 to 200 bytes packed solid by the project's writer:
// where each entry's tables cost more than its symbols. Settings lines, short
// scripts and small binary records, the same on every run.
Bytes many_small_entries() {
  static const char* const words[] = {"Speed", "Damage", "Name", "Level", "Sprite", "Sound", "Music",
                                      "Door", "Key",   "Torch",  "Wall", "Floor", "=",      "\r\n",
                                      "true", "false", "0",      "1",    "x",     "y",      "Morvik"};
  std::mt19937 rng(24);
  std::vector<ace::ArchiveEntry> entries;
  for (int i = 0; i < 3000; ++i) {
    ace::ArchiveEntry e;
    const size_t size = 40 + rng() % 161;
    if (i % 4 == 3) {
      while (e.data.size() < size) e.data.push_back(uint8_t(rng() % 8 == 0 ? rng() : rng() % 16));
    } else {
      std::string text;
      while (text.size() < size) text += std::string(words[rng() % std::size(words)]) + (rng() % 3 ? " " : "");
      e.data.assign(text.begin(), text.begin() + std::ptrdiff_t(size));
    }
    e.name = "Data\\Level" + std::to_string(i / 100) + "\\item" + std::to_string(i) + (i % 4 == 3 ? ".bin" : ".ini");
    entries.push_back(std::move(e));
  }
  return ace::write_archive(entries);
}

struct Case {
  std::string name;
  Bytes archive;
};

Bytes read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes((std::istreambuf_iterator<char>(in)), {});
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<Case> cases;
  if (argc == 3 && std::string(argv[1]) == "--write-small") {
    const Bytes archive = many_small_entries();
    std::ofstream out(argv[2], std::ios::binary);
    out.write(reinterpret_cast<const char*>(archive.data()), std::streamsize(archive.size()));
    return out.flush() ? 0 : 1;
  }
  for (int i = 1; i < argc; ++i) cases.push_back({argv[i], read_file(argv[i])});
  if (cases.empty()) {
    const std::string corpus = MORVIK_CORPUS_DIR "/ace/";
    for (const char* name : {"sharpcompress/Ace.method1.ace", "sharpcompress/Ace.method2-solid.ace", "unarc-rs/license2.ace",
                             "found/lz77-many-files.ace"})
      cases.push_back({corpus + name, read_file(corpus + name)});
    cases.push_back({"generated-small-entries", many_small_entries()});
  }
  std::printf("%-28s %9s %8s %8s %8s %8s %8s %8s %6s %6s %6s %6s\n", "archive", "bytes", "ace MB/s", "ace cold",
              "zlib", "libdefl", "zlib sol", "ldef sol", "/zlib", "/ldefl", "/zsol", "/lsol");
  // Sums of logarithms, for the geometric means.
  double log_ace = 0, log_zlib = 0, log_libdeflate = 0, log_zlib_solid = 0, log_libdeflate_solid = 0;
  libdeflate_compressor* compressor = libdeflate_alloc_compressor(9);
  libdeflate_decompressor* decompressor = libdeflate_alloc_decompressor();
  int rows = 0;
  for (const auto& [path, archive] : cases) {
    std::vector<Bytes> originals;
    uint64_t total = 0;
    ace::Decoder warm;
    if (archive.empty() || !decode_archive(archive, warm, &originals, total)) {
      std::fprintf(stderr, "decode_bench: cannot decode %s\n", path.c_str());
      return 1;
    }
    std::vector<Bytes> deflated, raw_deflated;
    // The solid peers: every file in one stream, at the same level.
    Bytes joined;
    for (const Bytes& original : originals) joined.insert(joined.end(), original.begin(), original.end());
    uLongf solid_size = compressBound(uLong(joined.size()));
    Bytes solid_deflated(solid_size);
    compress2(solid_deflated.data(), &solid_size, joined.data(), uLong(joined.size()), 9);
    solid_deflated.resize(solid_size);
    Bytes solid_raw(libdeflate_zlib_compress_bound(compressor, joined.size()));
    solid_raw.resize(libdeflate_zlib_compress(compressor, joined.data(), joined.size(), solid_raw.data(), solid_raw.size()));
    // Each file's CRC-32 over the solid output, as an extractor checks it.
    const auto crc_each = [&](const Bytes& output) {
      uint32_t crcs = 0;
      size_t at = 0;
      for (const Bytes& original : originals) {
        crcs ^= ace::crc32_update(ace::kCrcInit, output.data() + at, original.size());
        at += original.size();
      }
      return crcs;
    };
    for (const Bytes& original : originals) {
      uLongf size = compressBound(uLong(original.size()));
      Bytes packed(size);
      compress2(packed.data(), &size, original.data(), uLong(original.size()), 9);
      packed.resize(size);
      deflated.push_back(std::move(packed));
      Bytes raw(libdeflate_zlib_compress_bound(compressor, original.size()));
      raw.resize(libdeflate_zlib_compress(compressor, original.data(), original.size(), raw.data(), raw.size()));
      raw_deflated.push_back(std::move(raw));
    }
    // Warm: one decoder for every pass, as for a large archive whose setup
    // (window growth, buffers) is spread over much output. Cold: a new
    // decoder per pass, setup included. The two decoders take turns in short
    // rounds and each keeps its best round, so a busy machine slows both alike.
    Bytes scratch;
    double ace_rate = 0, cold_rate = 0, zlib_rate = 0, libdeflate_rate = 0, zlib_solid_rate = 0, libdeflate_solid_rate = 0;
    Bytes solid_out(joined.size() + 1);
    volatile uint32_t crc_sink = 0;  // the CRCs must be computed
    for (int round = 0; round < kRounds; ++round) {
      ace_rate = std::max(ace_rate, measure([&] {
        uint64_t bytes = 0;
        decode_archive(archive, warm, nullptr, bytes);
        return bytes;
      }, kRoundSeconds));
      cold_rate = std::max(cold_rate, measure([&] {
        uint64_t bytes = 0;
        ace::Decoder cold;
        decode_archive(archive, cold, nullptr, bytes);
        return bytes;
      }, kRoundSeconds / 2));
      zlib_rate = std::max(zlib_rate, measure([&] {
        uint64_t bytes = 0;
        for (size_t i = 0; i < originals.size(); ++i) {
          scratch.resize(originals[i].size() + 1);
          uLongf size = uLongf(scratch.size());
          uncompress(scratch.data(), &size, deflated[i].data(), uLong(deflated[i].size()));
          bytes += size;
        }
        return bytes;
      }, kRoundSeconds));
      // libdeflate checks the same Adler-32 as zlib.
      libdeflate_rate = std::max(libdeflate_rate, measure([&] {
        uint64_t bytes = 0;
        for (size_t i = 0; i < originals.size(); ++i) {
          scratch.resize(originals[i].size() + 1);
          size_t size = 0;
          libdeflate_zlib_decompress(decompressor, raw_deflated[i].data(), raw_deflated[i].size(), scratch.data(),
                                     scratch.size(), &size);
          bytes += size;
        }
        return bytes;
      }, kRoundSeconds));
      zlib_solid_rate = std::max(zlib_solid_rate, measure([&] {
        uLongf size = uLongf(solid_out.size());
        uncompress(solid_out.data(), &size, solid_deflated.data(), uLong(solid_deflated.size()));
        crc_sink = crc_sink + crc_each(solid_out);
        return uint64_t(size);
      }, kRoundSeconds));
      libdeflate_solid_rate = std::max(libdeflate_solid_rate, measure([&] {
        size_t size = 0;
        libdeflate_zlib_decompress(decompressor, solid_raw.data(), solid_raw.size(), solid_out.data(),
                                   solid_out.size(), &size);
        crc_sink = crc_sink + crc_each(solid_out);
        return uint64_t(size);
      }, kRoundSeconds));
    }
    std::printf("%-28s %9llu %8.1f %8.1f %8.1f %8.1f %8.1f %8.1f %6.2f %6.2f %6.2f %6.2f\n",
                std::filesystem::path(path).filename().c_str(), static_cast<unsigned long long>(total), ace_rate,
                cold_rate, zlib_rate, libdeflate_rate, zlib_solid_rate, libdeflate_solid_rate, ace_rate / zlib_rate,
                ace_rate / libdeflate_rate, ace_rate / zlib_solid_rate, ace_rate / libdeflate_solid_rate);
    log_ace += std::log(ace_rate);
    log_zlib += std::log(zlib_rate);
    log_libdeflate += std::log(libdeflate_rate);
    log_zlib_solid += std::log(zlib_solid_rate);
    log_libdeflate_solid += std::log(libdeflate_solid_rate);
    ++rows;
  }
  libdeflate_free_compressor(compressor);
  libdeflate_free_decompressor(decompressor);
  const auto mean = [&](double logs) { return std::exp(logs / rows); };
  if (rows)
    std::printf("geometric mean: ace %.1f MB/s; zlib %.1f (ratio %.2f), libdeflate %.1f (%.2f); solid: zlib %.1f (%.2f), "
                "libdeflate %.1f (%.2f)\n",
                mean(log_ace), mean(log_zlib), mean(log_ace - log_zlib), mean(log_libdeflate),
                mean(log_ace - log_libdeflate), mean(log_zlib_solid), mean(log_ace - log_zlib_solid),
                mean(log_libdeflate_solid), mean(log_ace - log_libdeflate_solid));
  return 0;
}
