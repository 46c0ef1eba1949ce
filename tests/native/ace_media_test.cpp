// SOUND and PIC blocks: an encoder written here from the stream layout sends
// sampled sound and a small picture; the decoder must give the bytes back.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "ace/archive.h"
#include "ace/decoder.h"
#include "tests/native/ace_fixture.h"

using namespace ace_fixture;

namespace {

// Sends one residual: its class under `classes`, then the low bits.
void put_residual(BitWriter& bits, const Code& classes, int32_t r) {
  const uint32_t u = r >= 0 ? uint32_t(2 * r) : uint32_t(-2 * r - 1);
  unsigned c = 0;
  while ((u >> c) != 0) ++c;
  classes.put(bits, c);
  if (c >= 2) bits.put(u & ((1u << (c - 1)) - 1), c - 1);
}

int32_t wrap(uint32_t v, unsigned value_bits) {
  const uint32_t half = 1u << (value_bits - 1);
  return int32_t(v & (2 * half - 1)) - int32_t(v & half) * 2;
}

void put_sound(StreamWriter& w, const Bytes& data, unsigned channels, bool wide) {
  BitWriter& bits = w.bits();
  bits.put((channels - 1) | (wide ? 4 : 0), 8);
  bits.put(uint32_t(data.size()), 17);
  const Code classes(std::vector<uint8_t>(17, 5));
  put_widths(bits, classes.widths);
  const unsigned vb = wide ? 16 : 8, sb = wide ? 2 : 1;
  const uint32_t vm = (1u << vb) - 1;
  struct Ch { uint32_t s1 = 0, s2 = 0, s3 = 0, score[3] = {}; } state[4];
  const size_t samples = data.size() / sb;
  for (size_t n = 0; n < samples; ++n) {
    Ch& ch = state[n % channels];
    const uint32_t sample = wide ? data[2 * n] | data[2 * n + 1] << 8 : data[n];
    const uint32_t p[3] = {ch.s1, 2 * ch.s1 - ch.s2, 3 * ch.s1 - 3 * ch.s2 + ch.s3};
    unsigned best = 0;
    for (unsigned k = 1; k < 3; ++k)
      if (ch.score[k] < ch.score[best]) best = k;
    put_residual(bits, classes, wrap(sample - p[best], vb));
    for (unsigned k = 0; k < 3; ++k) ch.score[k] = ch.score[k] - (ch.score[k] >> 4) + uint32_t(std::abs(wrap(sample - p[k], vb)));
    ch.s3 = ch.s2, ch.s2 = ch.s1, ch.s1 = sample & vm;
  }
  if (samples * sb < data.size()) bits.put(data.back(), 8);
}

void put_pic(StreamWriter& w, const Bytes& data, unsigned row, unsigned planes) {
  BitWriter& bits = w.bits();
  bits.put(row, 16);
  bits.put(planes - 1, 2);
  bits.put(uint32_t(data.size()), 17);
  const Code smooth(std::vector<uint8_t>(9, 4)), busy(std::vector<uint8_t>({4, 4, 4, 4, 4, 4, 4, 4, 3}));
  put_widths(bits, smooth.widths);
  put_widths(bits, busy.widths);
  for (size_t i = 0; i < data.size(); ++i) {
    const bool left = i % row >= planes, up = i >= row;
    const int a = left ? data[i - planes] : 0, b = up ? data[i - row] : 0, c = left && up ? data[i - row - planes] : 0;
    const int lo = std::min(a, b), hi = std::max(a, b);
    const int pred = c >= hi ? lo : c <= lo ? hi : a + b - c;
    put_residual(bits, std::abs(a - c) + std::abs(b - c) > 16 ? busy : smooth, int8_t(uint8_t(data[i] - pred)));
  }
}

struct Memory final : ace::Volumes, ace::Source {
  Bytes data;
  size_t at = 0;
  ace::Source* open_volume(unsigned index) override { return index ? nullptr : (at = 0, this); }
  long read(void* b, size_t n) override {
    n = std::min(n, data.size() - std::min(at, data.size()));
    std::memcpy(b, data.data() + at, n);
    at += n;
    return long(n);
  }
  bool seek(uint64_t p) override { return at = size_t(p), true; }
};

struct Collect final : ace::Output {
  Bytes bytes;
  ace::Status write(const uint8_t* d, size_t n) override { return bytes.insert(bytes.end(), d, d + n), ace::kOk; }
};

// Decodes a one-entry archive whose stream is `stream` and returns its bytes.
Bytes decode(const Bytes& original, const Bytes& stream, ace::Status& status) {
  Memory memory;
  memory.data = archive({packed("m", original, stream, ace::kMethodBlocked)});
  ace::ArchiveReader reader(memory);
  ace::Decoder decoder;
  Collect out;
  status = reader.open(0);
  if (status == ace::kOk) status = reader.next();
  if (status == ace::kOk) status = decoder.start(reader.entry());
  if (status == ace::kOk) status = decoder.decode(reader, reader.entry().original_size, out);
  return out.bytes;
}

TEST(AceMedia, SoundBlocksComeBack) {
  const struct {
    unsigned channels;
    bool wide;
    size_t bytes;
  } cases[] = {{1, false, 5000}, {2, true, 40001}, {4, true, 4096}, {3, false, 131071}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.channels << " channels, wide " << c.wide);
    Bytes sound(c.bytes);
    for (size_t i = 0; i < sound.size(); ++i) {
      const double t = double(i / (c.wide ? 2 : 1) / c.channels);
      const int v = int(3000 * std::sin(t / (7.0 + i % c.channels)) + (i * 7919 % 13));
      sound[i] = uint8_t(c.wide && i % 2 ? v >> 8 : v);
    }
    StreamWriter w(true, 2);
    w.mode(ace::kModeSound);
    put_sound(w, sound, c.channels, c.wide);
    w.literal('Z');  // LZ77 goes on after the block
    Bytes expected = sound;
    expected.push_back('Z');
    ace::Status status;
    EXPECT_EQ(decode(expected, w.finish(), status), expected);
    EXPECT_EQ(status, ace::kOk);
  }
}

TEST(AceMedia, PicBlocksComeBack) {
  const struct {
    unsigned row, planes;
    size_t bytes;
  } cases[] = {{90, 3, 90 * 40 + 17}, {64, 1, 64 * 64}, {1, 1, 100}, {7, 4, 500}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "row " << c.row << ", planes " << c.planes);
    Bytes pic(c.bytes);
    for (size_t i = 0; i < pic.size(); ++i) {
      const size_t x = i % c.row / c.planes, y = i / c.row;
      pic[i] = uint8_t(x * 3 + y * 2 + (i % c.planes) * 50 + ((x / 8 + y / 8) % 2) * 40);
    }
    StreamWriter w(true, 1);
    w.mode(ace::kModePic);
    put_pic(w, pic, c.row, c.planes);
    ace::Status status;
    EXPECT_EQ(decode(pic, w.finish(), status), pic);
    EXPECT_EQ(status, ace::kOk);
  }
}

// Blocks as long as the layout allows, while the window is still growing
// toward the dictionary size: a match after them still finds the first bytes.
TEST(AceMedia, LongBlocksKeepTheDictionary) {
  Bytes head;
  for (int i = 0; i < 100; ++i) head.push_back(uint8_t('0' + i % 10));
  Bytes sound((1u << 17) - 1);
  for (size_t i = 0; i < sound.size(); ++i) sound[i] = uint8_t(100 * std::sin(double(i) / 30));
  StreamWriter w(true, uint32_t(head.size()) + 3 + 1);
  w.literals(head);
  Bytes expected = head;
  for (int block = 0; block < 3; ++block) {
    w.mode(ace::kModeSound);
    put_sound(w, sound, 1, false);
    expected.insert(expected.end(), sound.begin(), sound.end());
  }
  w.match(uint32_t(expected.size() - 1), uint32_t(head.size()));
  expected.insert(expected.end(), head.begin(), head.end());
  ace::Status status;
  EXPECT_TRUE(decode(expected, w.finish(), status) == expected);
  EXPECT_EQ(status, ace::kOk);
}

TEST(AceMedia, BadParametersAreDamage) {
  StreamWriter sound(true, 1);
  sound.mode(ace::kModeSound, {{0x08, 8}, {10, 17}});  // a FORMAT bit that is not defined
  StreamWriter pic(true, 1);
  pic.mode(ace::kModePic, {{0, 16}, {0, 2}, {10, 17}});  // ROW 0
  StreamWriter mode(true, 1);
  mode.mode(9);  // no such mode
  for (StreamWriter* w : {&sound, &pic, &mode}) {
    ace::Status status;
    decode(Bytes(10, 0), w->finish(), status);
    EXPECT_EQ(status, ace::kCorrupt);
  }
}

}  // namespace
