// libFuzzer targets: the writer's round trip. The input chooses a level and a
// dictionary, then is cut into entries of any size and kind (raw bytes,
// DELTA-friendly samples, programs full of E8/E9 operands, runs as in quiet
// samples, earlier entries again), each with a filter forced or chosen; the
// archive written must read back exactly through the library's reader and
// decoder.
//
// writer_fuzz (the levels as shipped):
//   byte 0: level (mod 6), bits 3-5: dictionary (0: fitted, else 9 + n bits)
//   each entry: a kind byte (bits 0-1 shape, 2-3 filter: the writer's choice,
//   none, DELTA or EXE; 4-5 DELTA distance; 6 an earlier entry again; 7 with
//   filter 0, the writer's own choice), a size byte (bit 7: sixty-four times
//   larger), then up to 64 bytes it draws on.
//
// writer_fast_fuzz (WRITER_FUZZ_FAST): a hundred runs a second and more.
// Small dictionaries, so that a few KB to 256 KB of entries slide and wrap
// the window many times; each level's own options with a shallower search and
// at most two passes (the same code paths, a fraction of the time), and short
// chunks, so that chunk ends fall inside entries.
//   byte 0: bits 0-2 level (mod 6), 3-7 the most bytes in all, by their
//   trailing zeros: 2, 4, 16, 32, 128 or 256 KB (half the inputs stay at
//   2 KB, which keeps the average run short)
//   byte 1: bits 0-3 dictionary, 2^10 to 2^22 (kDictionaryBits), 4-7 chunk
//   (2^(10 + n % 9) positions, but no shorter than a 64th of the total: each
//   slide of the window moves the match finder's tables whole)
//   each entry: the kind byte as above, where bit 6 takes one more byte, the
//   source (bits 0-1: an earlier entry again, the stream a dictionary and 16
//   bytes back less the bits 2-7 in bytes (a few of them out of reach), noise,
//   the stream (bits 2-7) / 64 of a dictionary back), then a size byte (bits 0-5 times 16 to the power of
//   bits 6-7, cut at the most in all) and up to 64 bytes it draws on; the
//   writer chooses the filter itself only with bits 4-5 clear too (its trials
//   pack the entry again for each filter).
#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "ace/decode/archive.h"
#include "ace/decode/decoder.h"
#include "bench/memory_archive.h"
#include "ace/encode/archive_writer.h"

#ifndef WRITER_FUZZ_FAST
#define WRITER_FUZZ_FAST 0
#endif

namespace {

using ace::Bytes;
constexpr bool kFast = WRITER_FUZZ_FAST;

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

// A few bytes changed by the seed, spread over the whole of `b`: each change
// ends one match and starts another at the same distance.
void Sprinkle(Bytes& b, const Bytes& seed) {
  for (size_t i = 1; i < seed.size() && !b.empty(); i += 2) b[seed[i] * b.size() >> 8] ^= seed[i - 1];
}

// An earlier entry again.
Bytes Again(const Bytes& old, const Bytes& seed, size_t size) {
  Bytes b(size);
  for (size_t i = 0; i < size; ++i) b[i] = old.empty() ? 0 : old[i % old.size()];
  Sprinkle(b, seed);
  return b;
}

// The stream's bytes from `distance` back, on into the entry itself once it
// has passed its own start: matches at that one distance, whichever entry
// they start in.
Bytes Echo(const Bytes& stream, size_t distance, const Bytes& seed, size_t size) {
  distance = std::clamp<size_t>(distance, 1, stream.size());
  Bytes b(size);
  for (size_t i = 0; i < size; ++i) b[i] = i < distance ? stream[stream.size() - distance + i] : b[i - distance];
  Sprinkle(b, seed);
  return b;
}

// Bytes no match finder finds anything in: literals, blocks full of them.
Bytes Noise(const Bytes& seed, size_t size) {
  uint32_t x = 2166136261u;
  for (uint8_t s : seed) x = (x ^ s) * 16777619u;
  Bytes b(size);
  for (uint8_t& v : b) {
    x ^= x << 13, x ^= x >> 17, x ^= x << 5;
    v = uint8_t(x >> 24);
  }
  return b;
}

struct Entries {
  std::vector<ace::ArchiveEntry> entries;
  std::vector<ace::FilterChoice> forced;  // per file, in order; kNone with `automatic` for the writer's own choice
  std::vector<bool> automatic;
};

// The entries the rest of the input describes, `total` bytes at the most
// (the last one may cross it unless `cut`); `window` is the dictionary's
// size when it is known (the fast target's).
Entries ReadEntries(Input& in, size_t total, bool cut, size_t window) {
  Entries out;
  std::vector<Bytes> contents;
  Bytes stream;  // every entry so far, as the writer's window saw them
  while (!in.Empty() && out.entries.size() < 2000 && stream.size() < total) {
    const uint8_t kind = in.Byte(), source = kFast && kind & 0x40 ? in.Byte() : 0, sizeByte = in.Byte();
    size_t size = kFast ? size_t(sizeByte & 0x3F) << (sizeByte >> 6) * 4 : (sizeByte & 0x7F) * (sizeByte & 0x80 ? 64 : 1);
    if (cut) size = std::min(size, total - stream.size());
    const Bytes seed = in.Take(std::min<size_t>(size, 64));
    Bytes data;
    if (kind & 0x40 && !contents.empty()) {
      const unsigned far = source >> 2;
      switch (source & 3) {
        case 0: data = Again(contents[seed.empty() ? 0 : seed[0] % contents.size()], seed, size); break;
        case 1: data = Echo(stream, window + 16 - far, seed, size); break;
        case 2: data = Noise(seed, size); break;
        case 3: data = Echo(stream, window * far / 64, seed, size); break;
      }
    } else {
      data = Shape(kind & 3, seed, size);
    }
    const unsigned filter = (kind >> 2) & 3;
    static constexpr unsigned kDistances[] = {1, 2, 4, 2};
    out.forced.push_back(filter == 2   ? ace::FilterChoice{ace::FilterChoice::kDelta, kDistances[(kind >> 4) & 3]}
                         : filter == 3 ? ace::FilterChoice{ace::FilterChoice::kExe}
                                       : ace::FilterChoice{});
    // The writer's own choice: its trials are slow.
    out.automatic.push_back(filter == 0 && kind & 0x80 && (!kFast || !(kind & 0x30)));
    stream.insert(stream.end(), data.begin(), data.end());
    contents.push_back(data);
    ace::ArchiveEntry e;
    e.name = "e" + std::to_string(out.entries.size());
    e.data = std::move(data);
    out.entries.push_back(std::move(e));
  }
  return out;
}

struct Options {
  ace::ArchiveOptions archive;
  size_t total = size_t(1) << 18;
};

Options ReadOptions(Input& in) {
  Options out;
  ace::ArchiveOptions& options = out.archive;
  const uint8_t head = in.Byte();
  options.level = kFast ? (head & 7) % 6 : head % 6;
  if (!kFast) {
    const unsigned dictionary = (head >> 3) & 7;
    options.dictionary_bits = dictionary ? 9 + dictionary : 0;
    return out;
  }
  static constexpr size_t kTotals[] = {2, 4, 16, 32, 128, 256};
  out.total = kTotals[std::countr_zero(unsigned(head >> 3) | 32)] << 10;
  // Most often 64 and 128 KB: the decoder's window is never smaller, so only
  // from there on does a wrapped window meet matches near the dictionary's size.
  static constexpr unsigned kDictionaryBits[16] = {10, 11, 12, 13, 14, 15, 16, 16, 16, 16, 17, 17, 17, 18, 20, 22};
  const uint8_t sizes = in.Byte();
  options.dictionary_bits = kDictionaryBits[sizes & 15];
  ace::LzOptions lz = ace::level_options(options.level);
  lz.depth = std::min(lz.depth, 16u);
  lz.passes = std::min(lz.passes, 2u);
  lz.chunk_bits = std::max(10u + (sizes >> 4) % 9, unsigned(std::bit_width(out.total)) - 7);
  options.lz = lz;
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  Input in(data, size);
  Options read = ReadOptions(in);
  ace::ArchiveOptions& options = read.archive;
  const Entries e = ReadEntries(in, read.total, kFast, kFast ? size_t(1) << options.dictionary_bits : 0);
  size_t next = 0;
  options.choose_filter = [&](const Bytes& sample) {
    const size_t i = next++;
    return e.automatic[i] ? ace::choose_filter(sample) : e.forced[i];
  };

  const Bytes archive = ace::write_archive(e.entries, options);
  bench::OneVolume source(archive);
  ace::ArchiveReader reader(source);
  if (reader.open(0) != ace::kOk) std::abort();
  ace::Decoder decoder;
  for (const ace::ArchiveEntry& entry : e.entries) {
    if (reader.next() != ace::kOk || std::string(reader.entry_name()) != entry.name) std::abort();
    Collect out;
    if (decoder.start(reader.entry()) != ace::kOk) std::abort();
    if (decoder.decode(reader, entry.data.size(), out) != ace::kOk || out.bytes != entry.data) std::abort();
  }
  if (reader.next() != ace::kEnd) std::abort();
  return 0;
}
