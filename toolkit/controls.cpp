#include "toolkit/controls.h"

#include <commctrl.h>

#include "platform/errors.h"
#include "toolkit/application.h"
#include "toolkit/bitmaps.h"
#include "toolkit/forms.h"
#include "toolkit/text.h"

namespace tk {

namespace {

// Marks our windows and names them, so tools outside the process can find a
// control by its name.
constexpr wchar_t kObjectProp[] = L"TkObject";
constexpr wchar_t kNameProp[] = L"TkName";

// The system owns this brush, so it must not be deleted.
HBRUSH ButtonFace() { return GetSysColorBrush(COLOR_BTNFACE); }

// Opaque text output with an empty string fills the rectangle with the background colour, so no
// brush has to be created. The DC keeps that background colour afterwards.
void FillColor(HDC dc, const RECT& r, COLORREF color) {
  SetBkColor(dc, color);
  ExtTextOutW(dc, 0, 0, ETO_OPAQUE, &r, nullptr, 0, nullptr);
}

// One ring of a bevel: top and left edges in one colour, bottom and right in
// the other; rect shrinks by the ring.
void Frame3D(HDC dc, RECT& r, COLORREF topLeft, COLORREF bottomRight) {
  // The top strip stops one pixel before the right edge and the left strip one before the bottom,
  // so the top-right and bottom-left corners take the bottomRight colour.
  FillColor(dc, {r.left, r.top, r.right - 1, r.top + 1}, topLeft);
  FillColor(dc, {r.left, r.top, r.left + 1, r.bottom - 1}, topLeft);
  FillColor(dc, {r.left, r.bottom - 1, r.right, r.bottom}, bottomRight);
  FillColor(dc, {r.right - 1, r.top, r.right, r.bottom}, bottomRight);
  InflateRect(&r, -1, -1);
}

// Bevel::None matches neither test: nothing is drawn and r keeps its size. Otherwise r comes back
// one pixel smaller on each side, ready for what is drawn inside.
void DrawBevel(HDC dc, RECT& r, Bevel bevel) {
  COLORREF light = GetSysColor(COLOR_BTNHIGHLIGHT), dark = GetSysColor(COLOR_BTNSHADOW);
  if (bevel == Bevel::Raised) Frame3D(dc, r, light, dark);
  if (bevel == Bevel::Lowered) Frame3D(dc, r, dark, light);
}

HIMAGELIST MaskedImage(HBITMAP bitmap, SIZE size, COLORREF transparent) {
  HIMAGELIST list = ImageList_Create(size.cx, size.cy, ILC_COLOR24 | ILC_MASK, 1, 0);
  // The list takes a copy of the pixels, so the caller still owns bitmap, and it owns the returned
  // list as well.
  ImageList_AddMasked(list, bitmap, transparent);
  return list;
}

// A null bitmap gives 0 by 0, so a failed load needs no special case in the caller.
SIZE BitmapSize(HBITMAP bitmap) {
  BITMAP info{};
  if (bitmap) GetObjectW(bitmap, sizeof info, &info);
  return {info.bmWidth, info.bmHeight};
}

}  // namespace

// --- TWinControl -------------------------------------------------------------

TWinControl::TWinControl(TWinControl& parent, const wchar_t* windowClass, std::string_view name, DWORD style,
                         DWORD exStyle, const Bounds& bounds, std::string_view text, const FontDesc& font)
    : form_(&parent.Form()), bounds_(bounds) {
  HWND window = CreateWindowExW(exStyle, windowClass, Widen(text).c_str(),
                                style | WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS, form_->Scale(bounds.left),
                                form_->Scale(bounds.top), form_->Scale(bounds.width), form_->Scale(bounds.height),
                                parent.Handle(), reinterpret_cast<HMENU>(static_cast<UINT_PTR>(form_->NextControlId())),
                                GetModuleHandleW(nullptr), nullptr);
  // Throwing here means that no object ever exists without its window.
  if (!window) throw Error("Cannot create window");
  font_ = form_->Font(font);
  SendMessageW(window, WM_SETFONT, reinterpret_cast<WPARAM>(font_), FALSE);
  // The property must be set before the procedure is swapped: Route finds the object through it,
  // and without it messages would go to DefWindowProcW and bypass the standard class.
  Attach(window, name);
  baseProc_ = reinterpret_cast<WNDPROC>(SetWindowLongPtrW(window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(Route)));
}

void TWinControl::Attach(HWND window, std::string_view name) {
  handle_ = window;
  // This stores a TWinControl pointer, the same type FromHandle casts back to, so the round trip
  // through void* holds for derived classes too.
  SetPropW(window, kObjectProp, this);
  if (!name.empty())
    SetPropW(window, kNameProp, reinterpret_cast<HANDLE>(static_cast<UINT_PTR>(GlobalAddAtomW(Widen(name).c_str()))));
}

// Null for a null handle and for a window that was never attached; callers use this to tell the
// toolkit's windows from others.
TWinControl* TWinControl::FromHandle(HWND window) {
  return window ? static_cast<TWinControl*>(GetPropW(window, kObjectProp)) : nullptr;
}

LRESULT CALLBACK TWinControl::Route(HWND window, UINT msg, WPARAM wParam, LPARAM lParam) {
  TWinControl* control = FromHandle(window);
  if (!control) return DefWindowProcW(window, msg, wParam, lParam);
  // An exception must not unwind through the system code that called this procedure, so it is
  // displayed here and the message is answered with 0.
  try {
    return control->WndProc(msg, wParam, lParam);
  } catch (...) {
    Application.HandleException(std::current_exception());
    return 0;
  }
}

// baseProc_ stays null in an object whose window had no class procedure replaced; DefWindowProcW
// then does the default work.
LRESULT TWinControl::DefaultProc(UINT msg, WPARAM wParam, LPARAM lParam) {
  return baseProc_ ? CallWindowProcW(baseProc_, handle_, msg, wParam, lParam)
                   : DefWindowProcW(handle_, msg, wParam, lParam);
}

LRESULT TWinControl::WndProc(UINT msg, WPARAM wParam, LPARAM lParam) {
  LRESULT result;
  // result counts only when the call returns true; some of the false paths leave it unset.
  if (ReflectNotification(msg, wParam, lParam, result)) return result;
  return DefaultProc(msg, wParam, lParam);
}

// Runs in the parent. The sender's handle is in lParam for commands and colour requests, and in
// the item structure for owner drawing.
bool TWinControl::ReflectNotification(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT& result) {
  switch (msg) {
    case WM_COMMAND:
      // Menu and accelerator commands carry no window in lParam, so they find no child and go on
      // to the default processing.
      if (TWinControl* child = FromHandle(reinterpret_cast<HWND>(lParam))) {
        child->Command(HIWORD(wParam));
        result = 0;
        return true;
      }
      return false;
    case WM_DRAWITEM: {
      const auto& item = *reinterpret_cast<const DRAWITEMSTRUCT*>(lParam);
      TWinControl* child = FromHandle(item.hwndItem);
      result = TRUE;
      // A child that does not draw itself returns false, and the message then takes the default
      // route.
      return child && child->DrawItem(item);
    }
    case WM_CTLCOLORSTATIC:
    case WM_CTLCOLORBTN:
    case WM_CTLCOLOREDIT:
      if (TWinControl* child = FromHandle(reinterpret_cast<HWND>(lParam)))
        if (HBRUSH brush = child->ControlColor(reinterpret_cast<HDC>(wParam))) {
          result = reinterpret_cast<LRESULT>(brush);
          return true;
        }
      return false;
  }
  return false;
}

// The returned brush fills the background; transparent mode keeps the text from painting a box of
// the DC's own background colour over it.
HBRUSH TWinControl::ControlColor(HDC dc) {
  SetBkMode(dc, TRANSPARENT);
  SetTextColor(dc, GetSysColor(COLOR_WINDOWTEXT));
  return ButtonFace();
}

std::string TWinControl::Text() const {
  // The extra character holds the terminator GetWindowTextW writes. Its return value leaves the
  // terminator out, so the resize cuts it off: an empty text uses a buffer of 1 and ends with
  // length 0.
  std::wstring text(GetWindowTextLengthW(handle_) + 1, L'\0');
  text.resize(GetWindowTextW(handle_, text.data(), static_cast<int>(text.size())));
  return Narrow(text);
}

void TWinControl::SetText(std::string_view cp1250) {
  SetWindowTextW(handle_, Widen(cp1250).c_str());
  // Lets a control react to its new text; TLabel measures itself again here.
  TextChanged();
}

void TWinControl::SetVisible(bool visible) {
  HWND focus = GetFocus();
  ShowWindow(handle_, visible ? SW_SHOWNA : SW_HIDE);
  if (!visible) KeepFocusUsable(focus);
}
bool TWinControl::Enabled() const { return IsWindowEnabled(handle_); }
void TWinControl::SetEnabled(bool enabled) {
  HWND focus = GetFocus();
  EnableWindow(handle_, enabled);
  if (!enabled) KeepFocusUsable(focus);
}

// A control that loses the focus by being hidden or disabled hands it on, so
// the keyboard keeps working.
void TWinControl::KeepFocusUsable(HWND focusBefore) {
  // Hiding or disabling a container affects the controls inside it too, so focus on a descendant
  // counts as well. A null focusBefore means this thread had no focus to hand on.
  if (focusBefore && (focusBefore == handle_ || IsChild(handle_, focusBefore))) Form().FocusNextAfter(handle_);
}
void TWinControl::SetFocus() { ::SetFocus(handle_); }

void TWinControl::SetBounds(const Bounds& bounds) {
  bounds_ = bounds;
  ApplyBounds();
}

// Starts from the unscaled bounds_ each time, so rounding does not build up over repeated calls.
void TWinControl::ApplyBounds() {
  const TForm& f = Form();
  SetWindowPos(handle_, nullptr, f.Scale(bounds_.left), f.Scale(bounds_.top), f.Scale(bounds_.width),
               f.Scale(bounds_.height), SWP_NOZORDER | SWP_NOACTIVATE);
}

// --- TPaintedControl ---------------------------------------------------------

LRESULT TPaintedControl::WndProc(UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    // Reports the background as erased, since Paint covers the whole client area; erasing it first
    // would cause flicker.
    case WM_ERASEBKGND:
      return 1;
    case WM_PAINT: {
      PAINTSTRUCT ps;
      // BeginPaint also validates the update region; without it the system would keep sending
      // WM_PAINT.
      HDC dc = BeginPaint(handle_, &ps);
      Paint(dc);
      EndPaint(handle_, &ps);
      return 0;
    }
  }
  return TWinControl::WndProc(msg, wParam, lParam);
}

// --- TPanel ------------------------------------------------------------------

TPanel::TPanel(TWinControl& parent, const PanelDesc& desc)
    : TPaintedControl(parent, L"Static", desc.name, SS_NOTIFY | WS_CLIPCHILDREN, WS_EX_CONTROLPARENT, desc.bounds,
                      ""),
      bevelInner_(desc.bevelInner),
      bevelOuter_(desc.bevelOuter),
      borderWidth_(desc.borderWidth) {}

// Works from the edge inwards, with r shrinking at each step: with both bevels present and
// borderWidth_ 2, the inner ring starts 3 pixels from the edge.
void TPanel::Paint(HDC dc) {
  RECT r;
  GetClientRect(handle_, &r);
  FillRect(dc, &r, ButtonFace());
  DrawBevel(dc, r, bevelOuter_);
  InflateRect(&r, -borderWidth_, -borderWidth_);
  DrawBevel(dc, r, bevelInner_);
}

// --- TGroupBox ---------------------------------------------------------------

TGroupBox::TGroupBox(TWinControl& parent, const GroupBoxDesc& desc)
    : TWinControl(parent, L"Button", desc.name, BS_GROUPBOX | WS_CLIPCHILDREN, WS_EX_CONTROLPARENT, desc.bounds,
                  desc.caption) {}

LRESULT TGroupBox::WndProc(UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case WM_ERASEBKGND: {
      // A group box paints only its frame; the page beneath must not show through.
      RECT r;
      GetClientRect(handle_, &r);
      FillRect(reinterpret_cast<HDC>(wParam), &r, ButtonFace());
      return 1;
    }
    // A standard group box reports itself as transparent to the mouse; answering HTCLIENT keeps
    // mouse messages with this window.
    case WM_NCHITTEST:
      return HTCLIENT;
  }
  return TWinControl::WndProc(msg, wParam, lParam);
}

// --- TLabel ------------------------------------------------------------------

TLabel::TLabel(TWinControl& parent, const LabelDesc& desc)
    : TWinControl(parent, L"Static", desc.name,
                  SS_NOPREFIX | (desc.alignment == Alignment::Right ? SS_RIGHT : SS_LEFTNOWORDWRAP), 0,
                  {desc.x, desc.top, 0, 0}, desc.text, desc.font),
      x_(desc.x),
      alignment_(desc.alignment) {
  // The base constructor made the window with zero size, because measuring needs the window, its
  // text and its font. x_ and alignment_ must also be set before this call.
  ApplyBounds();
}

void TLabel::ApplyBounds() {
  std::wstring text = Widen(Text());
  HDC dc = GetDC(handle_);
  // The extent depends on the font selected in the DC, so the label's own font goes in before
  // measuring, and the old one is put back before the DC is released.
  HGDIOBJ old = SelectObject(dc, font_);
  SIZE extent{};
  GetTextExtentPoint32W(dc, text.c_str(), static_cast<int>(text.size()), &extent);
  TEXTMETRICW metrics{};
  GetTextMetricsW(dc, &metrics);
  SelectObject(dc, old);
  ReleaseDC(handle_, dc);
  const TForm& f = Form();
  // The extent is already in device pixels, so only the anchor and the top are scaled. With an
  // anchor of 200 and a text 60 wide, a right-aligned label starts at 140, and a longer text moves
  // that further left.
  int anchor = f.Scale(x_), left = alignment_ == Alignment::Right ? anchor - extent.cx : anchor;
  SetWindowPos(handle_, nullptr, left, f.Scale(bounds_.top), extent.cx, metrics.tmHeight,
               SWP_NOZORDER | SWP_NOACTIVATE);
}

// --- TImage ------------------------------------------------------------------

TImage::TImage(TWinControl& parent, const ImageDesc& desc)
    : TPaintedControl(parent, L"Static", desc.name, 0, 0, desc.bounds, ""),
      bitmap_(LoadBitmapResource(desc.bitmap)),
      size_(BitmapSize(bitmap_)) {
  // Members are initialised in declaration order, so bitmap_ must stay declared before size_,
  // which is read from it. If the load failed, masked_ stays null and Paint shows just the button
  // face.
  if (desc.transparent && bitmap_) masked_ = MaskedImage(bitmap_, size_, desc.transparentColor);
}

void TImage::Paint(HDC dc) {
  RECT r;
  GetClientRect(handle_, &r);
  FillRect(dc, &r, ButtonFace());
  if (masked_) {
    ImageList_Draw(masked_, 0, dc, 0, 0, ILD_TRANSPARENT);
  } else if (bitmap_) {
    HDC source = CreateCompatibleDC(dc);
    HGDIOBJ old = SelectObject(source, bitmap_);
    BitBlt(dc, 0, 0, size_.cx, size_.cy, source, 0, 0, SRCCOPY);
    // A bitmap can be selected into only one DC at a time, so it is released here for the next
    // paint.
    SelectObject(source, old);
    DeleteDC(source);
  }
}

// --- buttons -----------------------------------------------------------------

void TButtonControl::Command(WORD code) {
  // A click message can reach a disabled button from outside; it does nothing.
  if (code == BN_CLICKED && OnClick && Enabled()) OnClick();
}

// Claiming Enter makes PreTranslate skip IsDialogMessageW, which would otherwise handle the key as
// dialog navigation; it then arrives in WndProc below.
bool TButtonControl::WantsKey(const MSG& msg) const {
  return msg.message == WM_KEYDOWN && msg.wParam == VK_RETURN;
}

LRESULT TButtonControl::WndProc(UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_KEYDOWN && wParam == VK_RETURN) {
    // The simulated click makes the button notify its parent, which leads back to Command, so
    // Enter and the mouse share one path to OnClick.
    SendMessageW(handle_, BM_CLICK, 0, 0);
    return 0;
  }
  return TWinControl::WndProc(msg, wParam, lParam);
}

TButton::TButton(TWinControl& parent, const ButtonDesc& desc)
    : TButtonControl(parent, L"Button", desc.name, BS_PUSHBUTTON | WS_TABSTOP, 0, desc.bounds, desc.caption) {}

TBitBtn::TBitBtn(TWinControl& parent, const ButtonDesc& desc)
    : TButtonControl(parent, L"Button", desc.name, BS_OWNERDRAW | WS_TABSTOP, 0, desc.bounds, desc.caption) {
  if (HBITMAP bitmap = desc.glyph ? LoadBitmapResource(desc.glyph) : nullptr) {
    glyphSize_ = BitmapSize(bitmap);
    HIMAGELIST list = MaskedImage(bitmap, glyphSize_, kGlyphTransparent);
    // The list serves just to turn the masked bitmap into an icon. The icon is independent of
    // both, so the list and the bitmap can be freed right after.
    glyph_ = ImageList_GetIcon(list, 0, ILD_NORMAL);
    ImageList_Destroy(list);
    DeleteObject(bitmap);
  }
}

// Draws the raised face, then the glyph and caption side by side, centred;
// pressed moves both by a pixel, disabled greys them.
bool TBitBtn::DrawItem(const DRAWITEMSTRUCT& item) {
  HDC dc = item.hDC;
  RECT r = item.rcItem;
  const bool pressed = item.itemState & ODS_SELECTED, disabled = item.itemState & ODS_DISABLED;
  const bool focused = item.itemState & ODS_FOCUS;
  // The frame takes the outermost pixel, so the button face is drawn one pixel further in.
  if (focused) {
    FrameRect(dc, &r, GetSysColorBrush(COLOR_WINDOWFRAME));
    InflateRect(&r, -1, -1);
  }
  DrawFrameControl(dc, &r, DFC_BUTTON, DFCS_BUTTONPUSH | (pressed ? DFCS_PUSHED : 0));

  std::wstring caption = Widen(Text());
  HGDIOBJ old = SelectObject(dc, font_);
  RECT measured{};
  // DT_CALCRECT measures without drawing. The "&" prefix takes no width here, which matches
  // DST_PREFIXTEXT in the drawing call.
  DrawTextW(dc, caption.c_str(), -1, &measured, DT_CALCRECT | DT_SINGLELINE);
  const int spacing = glyph_ ? Form().Scale(4) : 0;
  int width = glyphSize_.cx + spacing + (measured.right - measured.left);
  // Centred on item.rcItem, not on r, so the content does not shift when the focus frame shrinks
  // r. For a button from 0 to 100 with a glyph of 16, spacing 4 and a text of 40, width is 60, x
  // is 20 and the text starts at 40; pressed counts as 1 and makes that 21 and 41.
  int x = (item.rcItem.left + item.rcItem.right - width) / 2 + pressed;
  int middle = (item.rcItem.top + item.rcItem.bottom) / 2 + pressed;
  if (glyph_)
    DrawStateW(dc, nullptr, nullptr, reinterpret_cast<LPARAM>(glyph_), 0, x, middle - glyphSize_.cy / 2,
               glyphSize_.cx, glyphSize_.cy, DST_ICON | (disabled ? DSS_DISABLED : DSS_NORMAL));
  int textLeft = x + glyphSize_.cx + spacing, textHeight = measured.bottom - measured.top;
  SetBkMode(dc, TRANSPARENT);
  SetTextColor(dc, GetSysColor(COLOR_BTNTEXT));
  DrawStateW(dc, nullptr, nullptr, reinterpret_cast<LPARAM>(caption.c_str()), static_cast<WPARAM>(caption.size()),
             textLeft, middle - textHeight / 2, measured.right, textHeight,
             DST_PREFIXTEXT | (disabled ? DSS_DISABLED : DSS_NORMAL));
  SelectObject(dc, old);
  if (focused) {
    RECT focus = r;
    InflateRect(&focus, -Form().Scale(3), -Form().Scale(3));
    DrawFocusRect(dc, &focus);
  }
  return true;
}

// --- TEdit -------------------------------------------------------------------

TEdit::TEdit(TWinControl& parent, const EditDesc& desc)
    : TWinControl(parent, L"Edit", desc.name, ES_AUTOHSCROLL | WS_TABSTOP, WS_EX_CLIENTEDGE, desc.bounds, desc.text) {
  // A limit of 0 stands for the largest text the edit control supports, not for no text.
  SendMessageW(handle_, EM_SETLIMITTEXT, 0, 0);
}

// Enter is claimed only while a handler is set. It then bypasses dialog navigation, and
// TranslateMessage turns it into a WM_CHAR that reaches OnKeyPress.
bool TEdit::WantsKey(const MSG& msg) const {
  return OnKeyPress && msg.message == WM_KEYDOWN && msg.wParam == VK_RETURN;
}

LRESULT TEdit::WndProc(UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_CHAR && OnKeyPress) {
    wchar_t typed = static_cast<wchar_t>(wParam);
    std::string key = Narrow({&typed, 1});
    // A character for which Narrow yields nothing is shown to the handler as "?". Backspace also
    // arrives as WM_CHAR, so a handler that zeroes all keys it does not know blocks it too.
    char c = key.empty() ? '?' : key[0];
    OnKeyPress(c);
    // Only a zero has an effect: otherwise the original wParam goes on to the edit control,
    // whatever else the handler stored in c.
    if (!c) return 0;
  }
  return TWinControl::WndProc(msg, wParam, lParam);
}

// --- TCheckBox ---------------------------------------------------------------

TCheckBox::TCheckBox(TWinControl& parent, const CheckBoxDesc& desc)
    : TWinControl(parent, L"Button", desc.name, BS_AUTOCHECKBOX | WS_TABSTOP, 0, desc.bounds, desc.caption) {
  SetChecked(desc.checked);
}

// The window itself holds the state and toggles it on a click, so no copy is kept here that could
// fall out of step.
bool TCheckBox::Checked() const { return SendMessageW(handle_, BM_GETCHECK, 0, 0) == BST_CHECKED; }
void TCheckBox::SetChecked(bool checked) {
  SendMessageW(handle_, BM_SETCHECK, checked ? BST_CHECKED : BST_UNCHECKED, 0);
}

// --- TProgressBar ------------------------------------------------------------

TProgressBar::TProgressBar(TWinControl& parent, const ProgressBarDesc& desc)
    : TWinControl(parent, PROGRESS_CLASSW, desc.name, PBS_SMOOTH, 0, desc.bounds, "") {
  // This message takes full 32-bit limits, where PBM_SETRANGE packs both into 16 bits each.
  SendMessageW(handle_, PBM_SETRANGE32, desc.min, desc.max);
  SendMessageW(handle_, PBM_SETSTEP, desc.step, 0);
}

int TProgressBar::Position() const { return static_cast<int>(SendMessageW(handle_, PBM_GETPOS, 0, 0)); }

void TProgressBar::SetPosition(int position) { SendMessageW(handle_, PBM_SETPOS, position, 0); }

}  // namespace tk
