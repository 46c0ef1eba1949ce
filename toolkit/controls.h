// The toolkit's window classes. Every control is a real child window of the
// system's own class (Button, Edit, Static, msctls_progress32), carrying its
// text, so screen readers and UI automation can read and operate it. Positions
// and sizes are pixels at 96 DPI; the form scales them to the screen.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "platform/win32.h"

namespace tk {

struct Bounds {
  int left = 0, top = 0, width = 0, height = 0;
};

enum class FontStyle { Regular, Bold, Italic };

// Character height in pixels at 96 DPI; 0 takes the form's font.
struct FontDesc {
  int height = 0;
  FontStyle style = FontStyle::Regular;
  friend bool operator==(const FontDesc&, const FontDesc&) = default;
};

class TForm;

// A window of ours. The system's messages arrive in WndProc; notifications a
// child sends to its parent are handed back to the child (Command, DrawItem,
// ControlColor), so each control handles its own.
class TWinControl {
 public:
  TWinControl(const TWinControl&) = delete;
  TWinControl& operator=(const TWinControl&) = delete;
  virtual ~TWinControl() = default;

  HWND Handle() const { return handle_; }
  TForm& Form() const { return *form_; }
  static TWinControl* FromHandle(HWND window);

  std::string Text() const;  // Windows-1250
  void SetText(std::string_view cp1250);
  void SetVisible(bool visible);
  bool Enabled() const;
  void SetEnabled(bool enabled);
  void SetFocus();

  void SetBounds(const Bounds& bounds);

  // Keys this control takes before the form's keyboard navigation sees them.
  virtual bool WantsKey(const MSG&) const { return false; }

 protected:
  friend class TForm;
  TWinControl() = default;
  // A child window of the standard class windowClass inside parent.
  TWinControl(TWinControl& parent, const wchar_t* windowClass, std::string_view name, DWORD style, DWORD exStyle,
              const Bounds& bounds, std::string_view text, const FontDesc& font = {});

  virtual LRESULT WndProc(UINT msg, WPARAM wParam, LPARAM lParam);
  LRESULT DefaultProc(UINT msg, WPARAM wParam, LPARAM lParam);
  virtual void Command(WORD) {}
  virtual bool DrawItem(const DRAWITEMSTRUCT&) { return false; }
  // The brush behind this control's text; null leaves the system's default.
  virtual HBRUSH ControlColor(HDC dc);
  virtual void TextChanged() {}
  virtual void ApplyBounds();
  void KeepFocusUsable(HWND focusBefore);

  // Routes a message to the object of window and catches every exception there.
  static LRESULT CALLBACK Route(HWND window, UINT msg, WPARAM wParam, LPARAM lParam);
  void Attach(HWND window, std::string_view name);

  HWND handle_ = nullptr;
  WNDPROC baseProc_ = nullptr;
  TForm* form_ = nullptr;
  Bounds bounds_;
  HFONT font_ = nullptr;

 private:
  bool ReflectNotification(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT& result);
};

// A control that paints all of itself in Paint.
class TPaintedControl : public TWinControl {
 protected:
  using TWinControl::TWinControl;
  LRESULT WndProc(UINT msg, WPARAM wParam, LPARAM lParam) override;
  virtual void Paint(HDC dc) = 0;
};

enum class Bevel { None, Lowered, Raised };

struct PanelDesc {
  const char* name;
  Bounds bounds;
  Bevel bevelInner = Bevel::None;
  Bevel bevelOuter = Bevel::Raised;
  int borderWidth = 0;
};

// A plain surface with bevels that holds other controls.
class TPanel : public TPaintedControl {
 public:
  TPanel(TWinControl& parent, const PanelDesc& desc);

 protected:
  void Paint(HDC dc) override;

 private:
  Bevel bevelInner_, bevelOuter_;
  int borderWidth_;
};

struct GroupBoxDesc {
  const char* name;
  Bounds bounds;
  const char* caption = "";
};

// A framed box that holds other controls (a page of the wizard).
class TGroupBox : public TWinControl {
 public:
  TGroupBox(TWinControl& parent, const GroupBoxDesc& desc);

 protected:
  LRESULT WndProc(UINT msg, WPARAM wParam, LPARAM lParam) override;
};

enum class Alignment { Left, Right };

struct LabelDesc {
  const char* name;
  int x;  // the left edge; the right edge when right-aligned
  int top;
  const char* text;
  FontDesc font = {};
  Alignment alignment = Alignment::Left;
};

// A line of text that sizes itself to its text; a right-aligned one keeps its
// right edge and grows to the left.
class TLabel : public TWinControl {
 public:
  TLabel(TWinControl& parent, const LabelDesc& desc);

 protected:
  void TextChanged() override { ApplyBounds(); }
  void ApplyBounds() override;

 private:
  int x_;
  Alignment alignment_;
};

struct ImageDesc {
  const char* name;
  Bounds bounds;
  int bitmap;  // resource id
  bool transparent = false;
  COLORREF transparentColor = RGB(255, 255, 255);
};

// A bitmap drawn unscaled at the top left, optionally with one colour left out.
class TImage : public TPaintedControl {
 public:
  TImage(TWinControl& parent, const ImageDesc& desc);

 protected:
  void Paint(HDC dc) override;

 private:
  HBITMAP bitmap_;
  HIMAGELIST masked_ = nullptr;
  SIZE size_{};
};

// What every push button shares: the click event and Enter clicking the
// focused button.
class TButtonControl : public TWinControl {
 public:
  std::function<void()> OnClick;
  bool WantsKey(const MSG& msg) const override;

 protected:
  using TWinControl::TWinControl;
  void Command(WORD code) override;
  LRESULT WndProc(UINT msg, WPARAM wParam, LPARAM lParam) override;
};

struct ButtonDesc {
  const char* name;
  Bounds bounds;
  const char* caption;  // "&" marks the access key
  int glyph = 0;        // bitmap resource id; 0 for none
};

class TButton : public TButtonControl {
 public:
  TButton(TWinControl& parent, const ButtonDesc& desc);
};

// A push button with a small picture left of its caption. The glyph's
// transparent colour is magenta.
class TBitBtn : public TButtonControl {
 public:
  TBitBtn(TWinControl& parent, const ButtonDesc& desc);
  static constexpr COLORREF kGlyphTransparent = RGB(255, 0, 255);

 protected:
  bool DrawItem(const DRAWITEMSTRUCT& item) override;

 private:
  HICON glyph_ = nullptr;
  SIZE glyphSize_{};
};

struct EditDesc {
  const char* name;
  Bounds bounds;
  const char* text = "";
};

class TEdit : public TWinControl {
 public:
  TEdit(TWinControl& parent, const EditDesc& desc);
  // Each character typed, as Windows-1250; setting it to 0 drops the key.
  std::function<void(char& key)> OnKeyPress;
  bool WantsKey(const MSG& msg) const override;

 protected:
  LRESULT WndProc(UINT msg, WPARAM wParam, LPARAM lParam) override;
  HBRUSH ControlColor(HDC) override { return nullptr; }
};

struct CheckBoxDesc {
  const char* name;
  Bounds bounds;
  const char* caption;
  bool checked = false;
};

class TCheckBox : public TWinControl {
 public:
  TCheckBox(TWinControl& parent, const CheckBoxDesc& desc);
  bool Checked() const;
  void SetChecked(bool checked);
};

struct ProgressBarDesc {
  const char* name;
  Bounds bounds;
  int min = 0, max = 100, step = 1;
};

// A continuous (smooth) progress bar.
class TProgressBar : public TWinControl {
 public:
  TProgressBar(TWinControl& parent, const ProgressBarDesc& desc);
  int Position() const;
  void SetPosition(int position);
};

}  // namespace tk
