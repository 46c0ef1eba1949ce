// PIC blocks: an encoder written here from the stream layout we believe in
// sends small pictures; the decoder must give the bytes back.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "ace/decode/archive.h"
#include "ace/decode/decoder.h"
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
  Bytes picture((1u << 17) - 1);
  for (size_t i = 0; i < picture.size(); ++i) picture[i] = uint8_t(100 * std::sin(double(i) / 30));
  StreamWriter w(true, uint32_t(head.size()) + 3 + 1);
  w.literals(head);
  Bytes expected = head;
  for (int block = 0; block < 3; ++block) {
    w.mode(ace::kModePic);
    put_pic(w, picture, 256, 1);
    expected.insert(expected.end(), picture.begin(), picture.end());
  }
  w.match(uint32_t(expected.size() - 1), uint32_t(head.size()));
  expected.insert(expected.end(), head.begin(), head.end());
  ace::Status status;
  EXPECT_TRUE(decode(expected, w.finish(), status) == expected);
  EXPECT_EQ(status, ace::kOk);
}

TEST(AceMedia, BadParametersAreDamage) {
  StreamWriter pic(true, 1);
  pic.mode(ace::kModePic, {{0, 16}, {0, 2}, {10, 17}});  // ROW 0
  StreamWriter mode(true, 1);
  mode.mode(9);  // no such mode
  for (StreamWriter* w : {&pic, &mode}) {
    ace::Status status;
    decode(Bytes(10, 0), w->finish(), status);
    EXPECT_EQ(status, ace::kCorrupt);
  }
}

// The archiver codes a WAV file in mode 4, whose coder we cannot read yet:
// such an entry fails as damaged (it is not taken for a picture), so an
// installer whose payload shows such a mode stops instead of going on.
TEST(AceMedia, SoundModesCannotBeDecoded) {
  for (unsigned m = ace::kModeSoundFirst; m <= ace::kModeSoundLast; ++m) {
    SCOPED_TRACE(m);
    // What follows is a well-formed picture block: read as one, it would decode.
    const Bytes picture(64, 7);
    StreamWriter w(true, 1);
    w.mode(m);
    put_pic(w, picture, 8, 1);
    ace::Status status;
    decode(picture, w.finish(), status);
    EXPECT_EQ(status, ace::kCorrupt);
  }
}

}  // namespace
