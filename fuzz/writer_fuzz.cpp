// libFuzzer target: the writer's round trip. The input chooses a level and a
// dictionary, then is cut into entries of any size and kind (raw bytes,
// DELTA-friendly samples, programs full of E8/E9 operands, runs as in quiet
// samples, earlier entries again), each with a filter forced or chosen; the
// archive written must read back exactly through the library's reader and
// decoder.
//   byte 0: level (mod 6), bits 3-5: dictionary (0: fitted, else 9 + n bits)
//   each entry: a kind byte (bits 0-1 shape, 2-3 filter: the writer's choice,
//   none, DELTA or EXE; 4-5 DELTA distance; 6 an earlier entry again; 7 with
//   filter 0, the writer's own choice), a size byte (bit 7: sixty-four times
//   larger), then up to 64 bytes it draws on.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <string>
#include <vector>

#include "ace/decode/archive.h"
#include "ace/decode/decoder.h"
#include "bench/memory_archive.h"
#include "ace/encode/archive_writer.h"

namespace {

using ace::Bytes;

class Collect final : public ace::Output {
 public:
  ace::Status write(const uint8_t* data, size_t size) override {
    bytes.insert(bytes.end(), data, data + size);
    return ace::kOk;
  }
  Bytes bytes;
};

class Input {
 public:
  Input(const uint8_t* data, size_t size) : data_(data), size_(size) {}
  bool Empty() const { return at_ >= size_; }
  uint8_t Byte() { return at_ < size_ ? data_[at_++] : 0; }
  // Up to `n` bytes, fewer at the end.
  Bytes Take(size_t n) {
    n = std::min(n, size_ - at_);
    Bytes b(data_ + at_, data_ + at_ + n);
    at_ += n;
    return b;
  }

 private:
  const uint8_t* data_;
  size_t size_;
  size_t at_ = 0;
};

// `seed` stretched to `size` bytes in the entry's shape.
Bytes Shape(unsigned shape, const Bytes& seed, size_t size) {
  Bytes b(size);
  if (shape == 3) {  // runs of two values, as in quiet samples: long matches that end with the entry
    for (size_t i = 0, k = 0; i < size; ++k) {
      const uint8_t x = seed.empty() ? uint8_t(k) : seed[k % seed.size()];
      for (unsigned n = 1 + (x >> 1) % 4; n && i < size; --n) b[i++] = x & 1 ? 0xFF : 0;
    }
    return b;
  }
  for (size_t i = 0; i < size; ++i) b[i] = seed.empty() ? uint8_t(i) : seed[i % seed.size()];
  if (shape == 1) {  // a sample: the bytes taken as small steps of a wave
    uint8_t level = 0;
    for (uint8_t& x : b) x = level = uint8_t(level + (int8_t(x) >> 5));
  } else if (shape == 2) {  // a program: calls and jumps every few bytes
    for (size_t i = 0; i + 5 <= size; i += 3 + b[i] % 13) b[i] = b[i] & 1 ? 0xE8 : 0xE9;
  }
  return b;
}

// An earlier entry again, a few of its bytes changed by the seed.
Bytes Again(const Bytes& old, const Bytes& seed, size_t size) {
  Bytes b(size);
  for (size_t i = 0; i < size; ++i) b[i] = old.empty() ? 0 : old[i % old.size()];
  for (size_t i = 1; i < seed.size() && i < size; i += 2) b[seed[i] % size] ^= seed[i - 1];
  return b;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  Input in(data, size);
  const uint8_t head = in.Byte();
  ace::ArchiveOptions options;
  options.level = head % 6;
  const unsigned dictionary = (head >> 3) & 7;
  options.dictionary_bits = dictionary ? 9 + dictionary : 0;

  std::vector<ace::ArchiveEntry> entries;
  std::vector<Bytes> contents;
  std::deque<ace::FilterChoice> forced;  // per file, in order; kNone with `automatic` for the writer's own choice
  std::vector<bool> automatic;
  uint64_t total = 0;
  while (!in.Empty() && entries.size() < 2000 && total < (size_t(1) << 18)) {
    const uint8_t kind = in.Byte(), sizeByte = in.Byte();
    const size_t entrySize = (sizeByte & 0x7F) * (sizeByte & 0x80 ? 64 : 1);
    const Bytes seed = in.Take(std::min<size_t>(entrySize, 64));
    ace::ArchiveEntry e;
    e.name = "e" + std::to_string(entries.size());
    e.data = kind & 0x40 && !contents.empty() ? Again(contents[seed.empty() ? 0 : seed[0] % contents.size()], seed, entrySize)
                                              : Shape(kind & 3, seed, entrySize);
    contents.push_back(e.data);
    total += e.data.size();
    const unsigned filter = (kind >> 2) & 3;
    static constexpr unsigned kDistances[] = {1, 2, 4, 2};
    forced.push_back(filter == 2   ? ace::FilterChoice{ace::FilterChoice::kDelta, kDistances[(kind >> 4) & 3]}
                     : filter == 3 ? ace::FilterChoice{ace::FilterChoice::kExe}
                                   : ace::FilterChoice{});
    automatic.push_back(filter == 0 && kind & 0x80);  // the writer's own choice: its trials are slow
    entries.push_back(std::move(e));
  }
  size_t next = 0;
  options.choose_filter = [&](const Bytes& sample) {
    const size_t i = next++;
    return automatic[i] ? ace::choose_filter(sample) : forced[i];
  };

  const Bytes archive = ace::write_archive(entries, options);
  bench::OneVolume source(archive);
  ace::ArchiveReader reader(source);
  if (reader.open(0) != ace::kOk) std::abort();
  ace::Decoder decoder;
  for (const ace::ArchiveEntry& e : entries) {
    if (reader.next() != ace::kOk || std::string(reader.entry_name()) != e.name) std::abort();
    Collect out;
    if (decoder.start(reader.entry()) != ace::kOk) std::abort();
    if (decoder.decode(reader, e.data.size(), out) != ace::kOk || out.bytes != e.data) std::abort();
  }
  if (reader.next() != ace::kEnd) std::abort();
  return 0;
}
