// Draws the folder dialog's icon and writes it as resource data:
//   dir_icon OUTDIR IMAGEID
// One 64 x 64 image with a 256-colour palette: an open manila folder in front
// of a grey disk drive, shaded top to bottom. OUTDIR receives dir.ico (to look
// at), dir_icon.img (the image as an icon image resource holds it) and
// dir_icon.grp (the icon group resource naming that image by IMAGEID). The
// resource compiler numbers the images of an icon file from 1 in every script
// it compiles, so two scripts linked together would clash; raw resources with
// an id of our own do not. A host program run at build time; it needs nothing
// but the standard library and the byte helpers.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/little_endian.h"

namespace {

constexpr int kSize = 64;

struct Rgb {
  uint8_t r, g, b;
  bool operator==(const Rgb&) const = default;
};

// Pixels with a coverage flag; uncovered pixels are transparent in the icon.
struct Canvas {
  std::vector<Rgb> pixels = std::vector<Rgb>(kSize * kSize, Rgb{0, 0, 0});
  std::vector<bool> covered = std::vector<bool>(kSize * kSize, false);

  void Set(int x, int y, Rgb c) {
    if (x < 0 || y < 0 || x >= kSize || y >= kSize) return;
    pixels[y * kSize + x] = c;
    covered[y * kSize + x] = true;
  }
  // Fills the quadrilateral (convex, corners in order) with a vertical
  // gradient from top to bottom colour.
  template <typename Inside>
  void Fill(Inside inside, int y0, int y1, Rgb top, Rgb bottom) {
    for (int y = y0; y < y1; ++y) {
      double t = y1 - y0 > 1 ? double(y - y0) / (y1 - y0 - 1) : 0;
      Rgb c{uint8_t(top.r + (bottom.r - top.r) * t), uint8_t(top.g + (bottom.g - top.g) * t),
            uint8_t(top.b + (bottom.b - top.b) * t)};
      for (int x = 0; x < kSize; ++x)
        if (inside(x + 0.5, y + 0.5)) Set(x, y, c);
    }
  }
  void Box(int x0, int y0, int x1, int y1, Rgb top, Rgb bottom) {
    Fill([&](double x, double) { return x >= x0 && x < x1; }, y0, y1, top, bottom);
  }
  void Outline(int x0, int y0, int x1, int y1, Rgb c) {
    for (int x = x0; x < x1; ++x) Set(x, y0, c), Set(x, y1 - 1, c);
    for (int y = y0; y < y1; ++y) Set(x0, y, c), Set(x1 - 1, y, c);
  }
};

constexpr Rgb kEdge{64, 48, 16};

void DrawDrive(Canvas& c) {
  c.Box(6, 40, 58, 58, {200, 200, 204}, {120, 120, 128});
  c.Outline(6, 40, 58, 58, {40, 40, 48});
  c.Box(10, 50, 40, 52, {60, 60, 68}, {60, 60, 68});  // the slot
  c.Box(48, 49, 53, 53, {40, 220, 60}, {0, 140, 20});  // the lamp
}

void DrawFolder(Canvas& c) {
  // Back of the folder with its tab.
  c.Box(10, 10, 26, 16, {250, 220, 120}, {230, 190, 80});
  c.Box(10, 14, 52, 44, {240, 200, 90}, {200, 150, 40});
  c.Outline(10, 14, 52, 44, kEdge);
  c.Outline(10, 10, 26, 15, kEdge);
  // A sheet of paper sticking out.
  c.Box(16, 18, 46, 40, {255, 255, 255}, {220, 220, 230});
  c.Outline(16, 18, 46, 40, {120, 120, 140});
  // The front flap, leaning forward: a parallelogram.
  auto flap = [](double x, double y) {
    double shift = (y - 24) * 0.35;
    return x >= 14 - shift && x < 58 - shift;
  };
  c.Fill(flap, 24, 46, {255, 230, 140}, {215, 165, 50});
  for (int y = 24; y < 46; ++y) {
    int shift = int(std::lround((y + 0.5 - 24) * 0.35));
    c.Set(14 - shift, y, kEdge);
    c.Set(57 - shift, y, kEdge);
  }
  for (int x = 7; x < 58; ++x) {
    if (x >= 14) c.Set(x, 24, kEdge);
    if (x < 51) c.Set(x, 45, kEdge);
  }
}

// The image: header, palette, bottom-up colour indices, then the 1-bit mask
// (set bits are transparent).
std::string Image(const Canvas& c) {
  std::vector<Rgb> palette;
  std::vector<uint8_t> index(kSize * kSize);
  for (int i = 0; i < kSize * kSize; ++i) {
    auto at = std::find(palette.begin(), palette.end(), c.pixels[i]);
    if (at == palette.end()) {
      if (palette.size() == 256) throw std::runtime_error("more than 256 colours");
      at = palette.insert(palette.end(), c.pixels[i]);
    }
    index[i] = uint8_t(at - palette.begin());
  }
  palette.resize(256, Rgb{0, 0, 0});
  const unsigned maskStride = kSize / 8;  // already a multiple of 4
  std::string out;
  for (unsigned field : {40u, unsigned(kSize), unsigned(kSize * 2)}) le::append32(out, field);
  le::append16(out, 1), le::append16(out, 8);
  for (unsigned field : {0u, unsigned(kSize * kSize + maskStride * kSize), 0u, 0u, 256u, 0u}) le::append32(out, field);
  for (const Rgb& p : palette) out += char(p.b), out += char(p.g), out += char(p.r), out += char(0);
  for (int y = kSize - 1; y >= 0; --y)
    for (int x = 0; x < kSize; ++x) out += char(index[y * kSize + x]);
  for (int y = kSize - 1; y >= 0; --y)
    for (int x = 0; x < kSize; x += 8) {
      uint8_t bits = 0;
      for (int b = 0; b < 8; ++b)
        if (!c.covered[y * kSize + x + b]) bits |= 0x80 >> b;
      out += char(bits);
    }
  return out;
}

// The directory of an icon with that one image: reserved, type 1, count 1,
// then width, height, colour count (0 for 256), reserved, planes, bits per
// pixel and size; an icon file follows with the image's offset, a group
// resource with its id.
std::string Directory(size_t imageSize) {
  std::string out;
  le::append16(out, 0), le::append16(out, 1), le::append16(out, 1);
  out += char(kSize), out += char(kSize), out += char(0), out += char(0);
  le::append16(out, 1), le::append16(out, 8), le::append32(out, unsigned(imageSize));
  return out;
}

bool Write(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary);
  out << bytes;
  return bool(out);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: dir_icon OUTDIR IMAGEID\n");
    return 2;
  }
  const std::string dir = std::string(argv[1]) + "/";
  const unsigned imageId = unsigned(std::stoul(argv[2]));
  Canvas canvas;
  DrawDrive(canvas);
  DrawFolder(canvas);
  const std::string image = Image(canvas), directory = Directory(image.size());
  std::string file = directory, group = directory;
  le::append32(file, unsigned(directory.size() + 4));
  file += image;
  le::append16(group, imageId);
  return Write(dir + "dir.ico", file) && Write(dir + "dir_icon.img", image) && Write(dir + "dir_icon.grp", group)
             ? 0
             : 1;
}
