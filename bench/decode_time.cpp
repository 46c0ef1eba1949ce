// The decoder's speed in a Windows build, for the 32-bit against 64-bit
// comparison (tests/vm32/bench runs out/win32/bench/decode_time.exe and
// out/win64/bench/decode_time.exe in turns in the same 32-bit-capable guest).
// Decodes every entry of each archive from memory, checking the CRCs as
// extraction does, as decode_bench does natively (without its zlib and
// libdeflate columns, which have no Windows build here).
//   decode_time ARCHIVE...
// Prints MB/s of output per archive (the best of ten short rounds, one decoder
// for every pass) and their mean.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "ace/decode/archive.h"
#include "ace/format/crc32.h"
#include "ace/decode/decoder.h"
#include "bench/memory_archive.h"
#include "contract/installer.h"

namespace {

using Bytes = std::vector<uint8_t>;
using Clock = std::chrono::steady_clock;

constexpr int kRounds = 10;
constexpr double kRoundSeconds = 0.2;

using bench::OneVolume;

class Count final : public ace::Output {
 public:
  uint64_t bytes = 0;
  uint32_t crc = ace::kCrcInit;
  ace::Status write(const uint8_t* data, size_t size) override {
    crc = ace::crc32_update(crc, data, size);
    bytes += size;
    return ace::kOk;
  }
};

// Decodes the archive once: the bytes of output, or 0 when anything fails.
uint64_t decode_archive(const Bytes& archive, ace::Decoder& decoder) {
  OneVolume volume(archive);
  ace::ArchiveReader reader(volume);
  decoder.reset();
  if (reader.open(contract::kArchiveScanBytes) != ace::kOk) return 0;
  ace::Status status;
  uint64_t bytes = 0;
  while ((status = reader.next()) == ace::kOk) {
    if (reader.entry().is_directory()) continue;
    Count count;
    if (decoder.start(reader.entry()) != ace::kOk) return 0;
    if (decoder.decode(reader, reader.entry().original_size, count) != ace::kOk) return 0;
    if (count.crc != reader.entry().crc32) return 0;
    bytes += count.bytes;
  }
  return status == ace::kEnd ? bytes : 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: decode_time ARCHIVE...\n");
    return 2;
  }
  std::printf("%-28s %8s %9s   (%d-bit build)\n", "archive", "bytes", "MB/s", int(sizeof(void*) * 8));
  double sum = 0;
  for (int i = 1; i < argc; ++i) {
    std::ifstream in(argv[i], std::ios::binary);
    const Bytes archive((std::istreambuf_iterator<char>(in)), {});
    ace::Decoder decoder;
    const uint64_t total = archive.empty() ? 0 : decode_archive(archive, decoder);
    if (total == 0) {
      std::fprintf(stderr, "decode_time: cannot decode %s\n", argv[i]);
      return 1;
    }
    double best = 0;
    for (int round = 0; round < kRounds; ++round) {
      uint64_t bytes = 0;
      const auto start = Clock::now();
      double elapsed;
      do {
        bytes += decode_archive(archive, decoder);
        elapsed = std::chrono::duration<double>(Clock::now() - start).count();
      } while (elapsed < kRoundSeconds);
      best = std::max(best, double(bytes) / elapsed / 1e6);
    }
    std::string name = argv[i];
    name = name.substr(name.find_last_of("\\/") + 1);
    std::printf("%-28s %8llu %9.2f\n", name.c_str(), static_cast<unsigned long long>(total), best);
    sum += best;
  }
  std::printf("mean: %.2f MB/s\n", sum / (argc - 1));
  return 0;
}
