// Draws the installer's artwork and writes it as resource files:
//   artwork OUTDIR [ICON-IMAGE-ID]
// title.pbm (the 180 x 310 title picture, run-length packed as toolkit/bitmaps.h
// describes), title.bmp (the same, for viewing), pending.pbm and done.pbm (16 x 16
// status marks on white), next.pbm and exit.pbm (16 x 16 button glyphs on magenta)
// and main.ico (32 x 32, 16 colours), also split into its image and group
// resources (main-image.bin, main-group.bin). A host program run at build time; it
// needs nothing but the standard library and the byte helpers.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "platform/little_endian.h"

namespace {

struct Rgb {
  uint8_t r, g, b;
  bool operator==(const Rgb&) const = default;
};

struct Canvas {
  int width, height;
  std::vector<Rgb> pixels;
  Canvas(int w, int h, Rgb fill) : width(w), height(h), pixels(size_t(w) * h, fill) {}

  void Set(int x, int y, Rgb c) {
    if (x >= 0 && y >= 0 && x < width && y < height) pixels[size_t(y) * width + x] = c;
  }
  Rgb Get(int x, int y) const { return pixels[size_t(y) * width + x]; }
  void Rect(int x0, int y0, int x1, int y1, Rgb c) {
    for (int y = y0; y < y1; ++y)
      for (int x = x0; x < x1; ++x) Set(x, y, c);
  }
  void Disc(double cx, double cy, double radius, Rgb c) {
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x)
        if (std::hypot(x + 0.5 - cx, y + 0.5 - cy) <= radius) Set(x, y, c);
  }
  // A stroke of the given thickness from (x0, y0) to (x1, y1).
  void Line(double x0, double y0, double x1, double y1, double thickness, Rgb c) {
    double dx = x1 - x0, dy = y1 - y0, length2 = dx * dx + dy * dy;
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x) {
        double px = x + 0.5 - x0, py = y + 0.5 - y0;
        double t = std::clamp((px * dx + py * dy) / length2, 0.0, 1.0);
        if (std::hypot(px - t * dx, py - t * dy) <= thickness / 2) Set(x, y, c);
      }
  }
  // The triangle with its apex at (ax, ay) and base from (bx0, by) to (bx1, by).
  void Triangle(double ax, double ay, double bx0, double bx1, double by, Rgb c) {
    for (int y = int(ay); y < int(by); ++y) {
      double t = (y + 0.5 - ay) / (by - ay);
      double left = ax + (bx0 - ax) * t, right = ax + (bx1 - ax) * t;
      for (int x = int(std::ceil(left)); x < right; ++x) Set(x, y, c);
    }
  }
};

// A 5 x 7 pixel font with just the letters the title needs.
const char* Glyph(char letter) {
  switch (letter) {
    case 'M': return "10001" "11011" "10101" "10101" "10001" "10001" "10001";
    case 'O': return "01110" "10001" "10001" "10001" "10001" "10001" "01110";
    case 'R': return "11110" "10001" "10001" "11110" "10100" "10010" "10001";
    case 'V': return "10001" "10001" "10001" "10001" "01010" "01010" "00100";
    case 'I': return "01110" "00100" "00100" "00100" "00100" "00100" "01110";
    case 'K': return "10001" "10010" "10100" "11000" "10100" "10010" "10001";
    case '-': return "00000" "00000" "00000" "11111" "00000" "00000" "00000";
    case 'v': return "00000" "00000" "10001" "10001" "10001" "01010" "00100";
    case '.': return "00000" "00000" "00000" "00000" "00000" "01100" "01100";
    case '0': return "01110" "10001" "10011" "10101" "11001" "10001" "01110";
    case '1': return "00100" "01100" "00100" "00100" "00100" "00100" "01110";
    case '6': return "00110" "01000" "10000" "11110" "10001" "10001" "01110";
    default: return "00000" "00000" "00000" "00000" "00000" "00000" "00000";
  }
}

int TextWidth(const std::string& text, int scale) { return int(text.size()) * 6 * scale - scale; }

void Text(Canvas& c, const std::string& text, int x, int y, int scale, Rgb color) {
  for (char letter : text) {
    const char* g = Glyph(letter);
    for (int row = 0; row < 7; ++row)
      for (int col = 0; col < 5; ++col)
        if (g[row * 5 + col] == '1') c.Rect(x + col * scale, y + row * scale, x + (col + 1) * scale, y + (row + 1) * scale, color);
    x += 6 * scale;
  }
}

Rgb Mix(Rgb a, Rgb b, double t) {
  auto m = [t](uint8_t u, uint8_t v) { return uint8_t(std::lround(u + (v - u) * t)); };
  return {m(a.r, b.r), m(a.g, b.g), m(a.b, b.b)};
}

// A desert night: stars over a gradient sky, a moon, three pyramids on the
// dunes, and the game's name above them.
Canvas Title() {
  const int w = 180, h = 310, horizon = 228;
  Canvas c(w, h, {0, 0, 0});
  const Rgb zenith{12, 16, 52}, dusk{120, 52, 96}, glow{236, 140, 70};
  for (int y = 0; y < horizon; y += 2) {
    double t = double(y) / horizon;
    Rgb sky = t < 0.7 ? Mix(zenith, dusk, t / 0.7) : Mix(dusk, glow, (t - 0.7) / 0.3);
    c.Rect(0, y, w, y + 2, sky);
  }
  uint32_t seed = 20240611;
  auto next = [&seed] { return seed = seed * 1103515245 + 12345, (seed >> 16) & 0x7FFF; };
  for (int i = 0; i < 70; ++i) {
    int x = next() % w, y = next() % 150;
    c.Set(x, y, next() % 4 ? Rgb{200, 200, 220} : Rgb{255, 255, 255});
  }
  for (int y = 100; y < 140; ++y)  // a crescent: the moon's disc less a shifted one
    for (int x = 115; x < 156; ++x)
      if (std::hypot(x + 0.5 - 136, y + 0.5 - 120) <= 17 && std::hypot(x + 0.5 - 129, y + 0.5 - 115) > 15)
        c.Set(x, y, {246, 232, 180});
  const Rgb sunlit{178, 112, 58}, shade{104, 58, 38};
  auto pyramid = [&](double apex, double top, double half) {
    c.Triangle(apex, top, apex - half, apex, horizon + 6, sunlit);
    c.Triangle(apex, top, apex, apex + half, horizon + 6, shade);
  };
  pyramid(122, 176, 46);
  pyramid(52, 150, 60);
  pyramid(160, 200, 26);
  for (int y = horizon + 6; y < h; y += 2)
    c.Rect(0, y, w, y + 2, Mix({150, 92, 50}, {70, 38, 24}, double(y - horizon) / (h - horizon)));
  const std::string name = "MOR-VIK";
  int x = (w - TextWidth(name, 4)) / 2;
  Text(c, name, x + 2, 30, 4, {20, 10, 10});
  Text(c, name, x, 28, 4, {250, 204, 70});
  Text(c, "v1.0.6", (w - TextWidth("v1.0.6", 2)) / 2, 70, 2, {220, 220, 240});
  return c;
}

constexpr Rgb kWhite{255, 255, 255}, kBlack{0, 0, 0}, kMagenta{255, 0, 255};

Canvas Pending() {
  Canvas c(16, 16, kWhite);
  c.Rect(4, 7, 12, 9, kBlack);
  return c;
}

Canvas Done() {
  Canvas c(16, 16, kWhite);
  c.Line(3, 8.5, 6.5, 12, 2.2, kBlack);
  c.Line(6.5, 12, 13, 4, 2.2, kBlack);
  return c;
}

// A figure in mid-stride, for the button that goes on.
Canvas Next() {
  Canvas c(16, 16, kMagenta);
  const Rgb body{0, 96, 0};
  c.Disc(9.5, 2.5, 2.0, body);
  c.Line(9, 5, 8, 10, 2.2, body);      // trunk
  c.Line(9, 6, 12, 8.5, 1.6, body);    // front arm
  c.Line(9, 6, 6, 8, 1.6, body);       // back arm
  c.Line(8, 10, 11, 15, 1.8, body);    // front leg
  c.Line(8, 10, 5, 13, 1.8, body);     // back leg
  c.Line(5, 13, 3.5, 15, 1.8, body);
  return c;
}

Canvas Exit() {
  Canvas c(16, 16, kMagenta);
  const Rgb red{200, 0, 0};
  c.Line(3, 3, 13, 13, 3, red);
  c.Line(13, 3, 3, 13, 3, red);
  return c;
}


std::string Bmp(const Canvas& c) {
  const unsigned stride = (c.width * 3 + 3) & ~3u, size = stride * c.height;
  std::string out = "BM";
  for (unsigned field : {54 + size, 0u, 54u, 40u, unsigned(c.width), unsigned(c.height)}) le::append32(out, field);
  le::append16(out, 1), le::append16(out, 24);
  for (unsigned field : {0u, size, 2835u, 2835u, 0u, 0u}) le::append32(out, field);
  for (int y = c.height - 1; y >= 0; --y) {
    for (int x = 0; x < c.width; ++x) {
      Rgb p = c.Get(x, y);
      out += char(p.b), out += char(p.g), out += char(p.r);
    }
    out.append(stride - c.width * 3, '\0');
  }
  return out;
}

std::string Packed(const Canvas& c) {
  std::string out;
  le::append16(out, c.width), le::append16(out, c.height);
  for (size_t i = 0; i < c.pixels.size();) {
    size_t n = 1;
    while (n < 255 && i + n < c.pixels.size() && c.pixels[i + n] == c.pixels[i]) ++n;
    out += char(n), out += char(c.pixels[i].b), out += char(c.pixels[i].g), out += char(c.pixels[i].r);
    i += n;
  }
  return out;
}

// A 32 x 32 icon with 16 colours: a red cross on a light blue ground.
std::string Icon() {
  const Rgb palette[16] = {{0, 0, 0}, {173, 216, 255}, {30, 70, 160}, {210, 0, 0}, {120, 0, 0}};
  Canvas c(32, 32, palette[1]);
  for (int i = 0; i < 32; ++i) c.Set(i, 0, palette[2]), c.Set(i, 31, palette[2]), c.Set(0, i, palette[2]), c.Set(31, i, palette[2]);
  c.Line(7, 7, 25, 25, 6.5, palette[4]);
  c.Line(25, 7, 7, 25, 6.5, palette[4]);
  c.Line(7, 7, 25, 25, 4.5, palette[3]);
  c.Line(25, 7, 7, 25, 4.5, palette[3]);
  const unsigned xorSize = 32 * 16, andSize = 32 * 4, bytes = 40 + 16 * 4 + xorSize + andSize;
  std::string out;
  le::append16(out, 0), le::append16(out, 1), le::append16(out, 1);
  out += char(32), out += char(32), out += char(16), out += char(0);
  le::append16(out, 1), le::append16(out, 4);
  for (unsigned field : {bytes, 6u + 16, 40u, 32u, 64u}) le::append32(out, field);
  le::append16(out, 1), le::append16(out, 4);
  for (unsigned field : {0u, xorSize + andSize, 0u, 0u, 16u, 0u}) le::append32(out, field);
  for (const Rgb& p : palette) out += char(p.b), out += char(p.g), out += char(p.r), out += '\0';
  for (int y = 31; y >= 0; --y)
    for (int x = 0; x < 32; x += 2) {
      auto index = [&](int px) { return int(std::find(palette, palette + 16, c.Get(px, y)) - palette) & 15; };
      out += char(index(x) << 4 | index(x + 1));
    }
  out.append(andSize, '\0');  // every pixel opaque
  return out;
}

// The icon as the two resources an icon file becomes: the image (the file
// without its directory) and the group entry that names it by imageId. Written
// out by hand, the image's id stays clear of the ones another resource script
// numbers its icons with.
std::string IconImage(const std::string& ico) { return ico.substr(6 + 16); }

std::string IconGroup(const std::string& ico, unsigned imageId) {
  std::string out = ico.substr(0, 6) + ico.substr(6, 12);  // directory header, entry up to its size
  le::append16(out, imageId);
  return out;
}

bool Write(const std::string& dir, const char* name, const std::string& data) {
  std::ofstream file(dir + "/" + name, std::ios::binary);
  file.write(data.data(), std::streamsize(data.size()));
  return bool(file);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2 && argc != 3) {
    std::fprintf(stderr, "usage: artwork OUTDIR [ICON-IMAGE-ID]\n");
    return 2;
  }
  const std::string dir = argv[1];
  const unsigned iconImageId = argc > 2 ? unsigned(std::stoul(argv[2])) : 1;
  const std::string icon = Icon();
  Canvas title = Title();
  bool ok = Write(dir, "main-image.bin", IconImage(icon)) && Write(dir, "main-group.bin", IconGroup(icon, iconImageId)) && Write(dir, "title.pbm", Packed(title)) && Write(dir, "title.bmp", Bmp(title)) &&
            Write(dir, "pending.pbm", Packed(Pending())) && Write(dir, "done.pbm", Packed(Done())) &&
            Write(dir, "next.pbm", Packed(Next())) && Write(dir, "exit.pbm", Packed(Exit())) && Write(dir, "main.ico", icon);
  if (!ok) std::fprintf(stderr, "artwork: cannot write into %s\n", dir.c_str());
  return ok ? 0 : 1;
}
