// A top-level window built from a description in 96-DPI pixels: fixed single
// border, caption, client size, centred on the screen, button-face colour,
// its own icon and font. Its controls are members of the derived class.
#pragma once

#include <functional>
#include <utility>
#include <vector>

#include "toolkit/controls.h"

namespace tk {

enum BorderIcons : unsigned { biSystemMenu = 1, biMinimize = 2, biMaximize = 4 };

struct FormDesc {
  const wchar_t* windowClass;  // the form class's name, as the system sees it
  const char* name;
  const char* caption;
  int clientWidth, clientHeight;
  unsigned borderIcons = biSystemMenu;
  int icon = 0;  // resource id; 0 for the system's
  FontDesc font = {11};
};

class TForm : public TWinControl {
 public:
  explicit TForm(const FormDesc& desc);

  // Raises OnShow before the window first becomes visible; a visible form only
  // comes to the front.
  void Show();
  void Hide();
  void Close();
  // Brings every control up to date and repaints the whole window now.
  void Repaint();
  // Paints now whatever of the window a change has left out of date: what a
  // control's new text, position or visibility touched, and nothing else.
  void PaintChanges();

  std::function<void()> OnShow;
  // The user closes the form (close box, system menu, Alt+F4). Afterwards the
  // main form ends the message loop and any other form hides.
  std::function<void()> OnClose;

  // 96-DPI pixels to screen pixels.
  int Scale(int pixels) const { return MulDiv(pixels, dpi_, 96); }
  HFONT Font(const FontDesc& font);
  UINT NextControlId() { return nextId_++; }
  // Moves the focus to the control after control in the tab order.
  void FocusNextAfter(HWND control);
  // The first control that takes the focus by Tab, searching inside containers.
  static HWND FirstTabStop(HWND parent);

 protected:
  LRESULT WndProc(UINT msg, WPARAM wParam, LPARAM lParam) override;
  void ApplyBounds() override {}

 private:
  static LRESULT CALLBACK FormProc(HWND window, UINT msg, WPARAM wParam, LPARAM lParam);
  static void Register(const FormDesc& desc);
  void MoveFocus(WPARAM wParam, LPARAM lParam);

  int dpi_;
  FontDesc defaultFont_;
  std::vector<std::pair<FontDesc, HFONT>> fonts_;
  UINT nextId_ = 100;  // clear of IDOK and IDCANCEL, which keyboard navigation sends
  HWND lastFocus_ = nullptr;
};

}  // namespace tk
