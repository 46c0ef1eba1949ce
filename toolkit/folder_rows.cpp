/*
 * Paints a complete owner-drawn row: background, picture, text and focus mark. DrawRow places
 * everything in screen pixels scaled from 96 DPI, and hands DrawGlyph a Grid that maps the
 * picture's own coordinates onto the row. The pictures are built from plain filled rectangles, so
 * they need no image resources and follow the form's scaling.
 */
#include "toolkit/folder_rows.h"

#include <algorithm>

#include "toolkit/forms.h"

namespace tk {

namespace {

constexpr int kGlyphSize = 16;  // 96-DPI pixels
constexpr int kGap = 4;         // between the picture and the text

constexpr COLORREF kOutline = RGB(96, 72, 16), kBack = RGB(224, 176, 64), kFront = RGB(248, 216, 112),
                   kPaper = RGB(255, 255, 255), kCase = RGB(192, 192, 200), kCaseEdge = RGB(64, 64, 72),
                   kLamp = RGB(0, 192, 32);

// Fills a rectangle given in the picture's 16 x 16 grid.
struct Grid {
  const TForm& form;
  HDC dc;
  int x, y;
  // Edges are scaled, not widths, so rectangles that share a grid line meet without a gap at any
  // DPI. An opaque text call with no text fills with the background colour, which stays changed in
  // the DC afterwards.
  void Fill(int x0, int y0, int x1, int y1, COLORREF color) const {
    RECT r{x + form.Scale(x0), y + form.Scale(y0), x + form.Scale(x1), y + form.Scale(y1)};
    SetBkColor(dc, color);
    ExtTextOutW(dc, 0, 0, ETO_OPAQUE, &r, nullptr, 0, nullptr);
  }
  void Framed(int x0, int y0, int x1, int y1, COLORREF edge, COLORREF inside) const {
    Fill(x0, y0, x1, y1, edge);
    Fill(x0 + 1, y0 + 1, x1 - 1, y1 - 1, inside);
  }
};

void DrawGlyph(const Grid& g, RowGlyph glyph) {
  switch (glyph) {
    case RowGlyph::Drive:
      g.Framed(1, 5, 15, 12, kCaseEdge, kCase);
      g.Fill(3, 9, 9, 10, kCaseEdge);
      g.Fill(11, 8, 13, 10, kLamp);
      break;
    case RowGlyph::ClosedFolder:
      g.Framed(1, 2, 7, 5, kOutline, kBack);
      g.Framed(1, 4, 15, 14, kOutline, kFront);
      break;
    case RowGlyph::OpenFolder:
      // Later shapes cover earlier ones: tab, back, paper, then the front flap, which hides the
      // paper's lowest grid row.
      g.Framed(1, 2, 7, 5, kOutline, kBack);
      g.Framed(1, 4, 14, 14, kOutline, kBack);
      g.Fill(3, 5, 12, 9, kPaper);
      g.Framed(3, 8, 16, 14, kOutline, kFront);
      break;
  }
}

}  // namespace

void DrawRow(const TForm& form, const DRAWITEMSTRUCT& item, HFONT font, const RowLook& look) {
  HDC dc = item.hDC;
  const RECT& r = item.rcItem;
  FillRect(dc, &r, GetSysColorBrush(COLOR_BTNFACE));
  const int glyphLeft = r.left + form.Scale(look.indent);
  // Centres the picture: in a row from 0 to 20 at 96 DPI it starts at (20 - 16) / 2 = 2.
  const int glyphTop = (r.top + r.bottom - form.Scale(kGlyphSize)) / 2;
  DrawGlyph({form, dc, glyphLeft, glyphTop}, look.glyph);

  HGDIOBJ old = SelectObject(dc, font);
  SIZE extent{};
  GetTextExtentPoint32W(dc, look.text.data(), static_cast<int>(look.text.size()), &extent);
  RECT text{glyphLeft + form.Scale(kGlyphSize + kGap), r.top, 0, r.bottom};
  // Two pixels of margin on each side of the text: an extent of 50 gives a 54-pixel highlight at
  // 96 DPI, cut off at the row's right edge.
  text.right = std::min<LONG>(text.left + extent.cx + form.Scale(4), r.right);
  const bool selected = item.itemState & ODS_SELECTED;
  // Set only now, as drawing the picture has changed the background colour.
  SetBkColor(dc, GetSysColor(selected ? COLOR_HIGHLIGHT : COLOR_BTNFACE));
  SetTextColor(dc, GetSysColor(selected ? COLOR_HIGHLIGHTTEXT : COLOR_WINDOWTEXT));
  ExtTextOutW(dc, text.left + form.Scale(2), (r.top + r.bottom - extent.cy) / 2, ETO_OPAQUE | ETO_CLIPPED, &text,
              look.text.data(), static_cast<UINT>(look.text.size()), nullptr);
  SelectObject(dc, old);
  if ((item.itemState & ODS_FOCUS) && !(item.itemState & ODS_NOFOCUSRECT)) DrawFocusRect(dc, &text);
}

}  // namespace tk
