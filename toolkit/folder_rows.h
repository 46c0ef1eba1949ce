// Drawing of one row of the drive box and the directory list: a small picture
// of a drive or a folder, then the text, on the button-face colour.
#pragma once

#include <string_view>

#include "platform/win32.h"

namespace tk {

class TForm;

enum class RowGlyph { Drive, OpenFolder, ClosedFolder };

struct RowLook {
  RowGlyph glyph;
  int indent;  // 96-DPI pixels left of the picture
  std::wstring_view text;
};

// Draws the row of an owner-drawn list or combo box item: the picture, the
// text highlighted when selected, and the focus mark when focused.
void DrawRow(const TForm& form, const DRAWITEMSTRUCT& item, HFONT font, const RowLook& look);

}  // namespace tk
