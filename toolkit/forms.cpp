#include "toolkit/forms.h"

#include "platform/errors.h"
#include "toolkit/application.h"
#include "toolkit/text.h"

namespace tk {

namespace {

constexpr wchar_t kFontFace[] = L"MS Sans Serif";

int ScreenDpi() {
  HDC screen = GetDC(nullptr);
  int dpi = GetDeviceCaps(screen, LOGPIXELSY);
  ReleaseDC(nullptr, screen);
  return dpi > 0 ? dpi : 96;
}

}  // namespace

void TForm::Register(const FormDesc& desc) {
  WNDCLASSEXW known{};
  known.cbSize = sizeof known;
  HINSTANCE instance = GetModuleHandleW(nullptr);
  if (GetClassInfoExW(instance, desc.windowClass, &known)) return;
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof wc;
  wc.lpfnWndProc = FormProc;
  wc.hInstance = instance;
  wc.hCursor = LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW));
  wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
  wc.lpszClassName = desc.windowClass;
  if (desc.icon) {
    wc.hIcon = static_cast<HICON>(LoadImageW(instance, MAKEINTRESOURCEW(desc.icon), IMAGE_ICON, 32, 32, 0));
    // The caption's small icon, stretched from the one image to this DPI's size.
    const int small = GetSystemMetrics(SM_CXSMICON);
    wc.hIconSm = static_cast<HICON>(LoadImageW(instance, MAKEINTRESOURCEW(desc.icon), IMAGE_ICON, small, small, 0));
    if (!wc.hIconSm && wc.hIcon) wc.hIconSm = static_cast<HICON>(CopyImage(wc.hIcon, IMAGE_ICON, small, small, 0));
  }
  RegisterClassExW(&wc);
}

TForm::TForm(const FormDesc& desc) : dpi_(ScreenDpi()), defaultFont_(desc.font) {
  form_ = this;
  Register(desc);
  DWORD style = WS_CAPTION | WS_CLIPCHILDREN;
  if (desc.borderIcons & biSystemMenu) style |= WS_SYSMENU;
  if (desc.borderIcons & biMinimize) style |= WS_MINIMIZEBOX;
  if (desc.borderIcons & biMaximize) style |= WS_MAXIMIZEBOX;
  DWORD exStyle = WS_EX_CONTROLPARENT;
  RECT frame{0, 0, Scale(desc.clientWidth), Scale(desc.clientHeight)};
  AdjustWindowRectEx(&frame, style, FALSE, exStyle);
  int width = frame.right - frame.left, height = frame.bottom - frame.top;
  int left = (GetSystemMetrics(SM_CXSCREEN) - width) / 2, top = (GetSystemMetrics(SM_CYSCREEN) - height) / 2;
  bounds_ = {left, top, width, height};
  HWND window = CreateWindowExW(exStyle, desc.windowClass, Widen(desc.caption).c_str(), style, left, top, width,
                                height, nullptr, nullptr, GetModuleHandleW(nullptr), this);
  if (!window) throw Error("Cannot create window");
  font_ = Font({});
  SendMessageW(window, WM_SETFONT, reinterpret_cast<WPARAM>(font_), FALSE);
  // The window's own icons, so that the shell and other programs can ask for them.
  const auto icon = [&](int which) { return GetClassLongPtrW(window, which); };
  if (icon(GCLP_HICON)) SendMessageW(window, WM_SETICON, ICON_BIG, icon(GCLP_HICON));
  if (icon(GCLP_HICONSM)) SendMessageW(window, WM_SETICON, ICON_SMALL, icon(GCLP_HICONSM));
}

LRESULT CALLBACK TForm::FormProc(HWND window, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_NCCREATE) {
    auto* form = static_cast<TForm*>(reinterpret_cast<CREATESTRUCTW*>(lParam)->lpCreateParams);
    form->Attach(window, "");
  }
  return Route(window, msg, wParam, lParam);
}

// The texts are Hungarian: asking for the Central European character set makes
// the system pick a face (or a bitmap font's variant) that has their letters,
// whatever its own code page.
HFONT TForm::Font(const FontDesc& desc) {
  FontDesc font = desc.height ? desc : FontDesc{defaultFont_.height, desc.style};
  for (auto& [known, handle] : fonts_)
    if (known == font) return handle;
  HFONT handle = CreateFontW(-Scale(font.height), 0, 0, 0, font.style == FontStyle::Bold ? FW_BOLD : FW_NORMAL,
                             font.style == FontStyle::Italic, FALSE, FALSE, EASTEUROPE_CHARSET, OUT_DEFAULT_PRECIS,
                             CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH | FF_DONTCARE, kFontFace);
  fonts_.emplace_back(font, handle);
  return handle;
}

void TForm::Show() {
  if (IsWindowVisible(handle_)) {
    SetForegroundWindow(handle_);
    return;
  }
  if (OnShow) OnShow();
  ShowWindow(handle_, SW_SHOW);
  SetForegroundWindow(handle_);
  UpdateWindow(handle_);
}

void TForm::Hide() { ShowWindow(handle_, SW_HIDE); }

void TForm::Close() { SendMessageW(handle_, WM_CLOSE, 0, 0); }

void TForm::Repaint() {
  RedrawWindow(handle_, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
}

void TForm::PaintChanges() { RedrawWindow(handle_, nullptr, nullptr, RDW_UPDATENOW | RDW_ALLCHILDREN); }

HWND TForm::FirstTabStop(HWND parent) {
  for (HWND child = GetWindow(parent, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
    LONG style = GetWindowLongW(child, GWL_STYLE);
    if (!(style & WS_VISIBLE) || (style & WS_DISABLED)) continue;
    if (style & WS_TABSTOP) return child;
    if (GetWindowLongW(child, GWL_EXSTYLE) & WS_EX_CONTROLPARENT)
      if (HWND inner = FirstTabStop(child)) return inner;
  }
  return nullptr;
}

void TForm::FocusNextAfter(HWND control) {
  if (HWND next = GetNextDlgTabItem(handle_, control, FALSE); next && next != control) ::SetFocus(next);
}

// What a dialog does with WM_NEXTDLGCTL, which keyboard navigation sends.
void TForm::MoveFocus(WPARAM wParam, LPARAM lParam) {
  HWND target = LOWORD(lParam) ? reinterpret_cast<HWND>(wParam) : GetNextDlgTabItem(handle_, GetFocus(), wParam != 0);
  if (!target) return;
  ::SetFocus(target);
  if (SendMessageW(target, WM_GETDLGCODE, 0, 0) & DLGC_HASSETSEL) SendMessageW(target, EM_SETSEL, 0, -1);
}

LRESULT TForm::WndProc(UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case WM_CLOSE:
      if (OnClose) OnClose();
      // Closing the main window ends the program with 0 at once, even from
      // inside a handler or one of its message boxes, which would otherwise
      // swallow the loop's end and carry on.
      if (Application.MainForm() == this)
        Application.Halt(0);
      else
        Hide();
      return 0;
    case WM_ACTIVATE:
      if (LOWORD(wParam) == WA_INACTIVE) {
        HWND focus = GetFocus();
        if (focus && IsChild(handle_, focus)) lastFocus_ = focus;
      } else if (!HIWORD(wParam)) {
        HWND target = lastFocus_ && IsWindowVisible(lastFocus_) && IsWindowEnabled(lastFocus_)
                          ? lastFocus_
                          : FirstTabStop(handle_);
        ::SetFocus(target ? target : handle_);
      }
      return 0;
    case WM_NEXTDLGCTL:
      MoveFocus(wParam, lParam);
      return 0;
    case WM_COMMAND:
      // Enter and Esc arrive as IDOK and IDCANCEL without a control: this
      // form has no default or cancel button.
      if (!lParam) return 0;
      break;
  }
  return TWinControl::WndProc(msg, wParam, lParam);
}

}  // namespace tk
