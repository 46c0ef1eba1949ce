// Drives a program's windows from outside, as UI automation does: starts the
// process, finds its windows and controls by class, text or control name,
// clicks and types into them, reads them back, and saves screenshots.
#pragma once

#include <windows.h>
#include <commctrl.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "tests/wine/check.h"

namespace driver {

inline std::string Utf8(const std::wstring& text) {
  int n = WideCharToMultiByte(CP_UTF8, 0, text.c_str(), -1, nullptr, 0, nullptr, nullptr);
  std::string out(n > 0 ? n - 1 : 0, '\0');
  WideCharToMultiByte(CP_UTF8, 0, text.c_str(), -1, out.data(), n, nullptr, nullptr);
  return out;
}

// The folder this driver runs from, with a trailing backslash.
inline std::wstring OwnFolder() {
  wchar_t path[MAX_PATH];
  DWORD n = GetModuleFileNameW(nullptr, path, MAX_PATH);
  std::wstring p(path, n);
  return p.substr(0, p.find_last_of(L'\\') + 1);
}

inline bool FileExists(const std::wstring& path) { return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

inline std::string ReadFile(const std::wstring& path) {
  std::ifstream in(path.c_str(), std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

inline void Sleep(DWORD ms) { ::Sleep(ms); }

// Polls every intervalMs until ready() holds or timeoutMs passes. A poll that
// asks another process's windows costs the wine server a call per window;
// under emulation a long wait should poll seldom, or it slows what it waits for.
inline bool WaitUntil(const std::function<bool()>& ready, DWORD timeoutMs = 10000, DWORD intervalMs = 50) {
  for (DWORD waited = 0;; waited += intervalMs) {
    if (ready()) return true;
    if (waited >= timeoutMs) return false;
    ::Sleep(intervalMs);
  }
}

class Process {
 public:
  // Starts exe in folder cwd with the current environment plus overrides
  // ("NAME=value").
  Process(const std::wstring& exe, const std::wstring& cwd, const std::vector<std::wstring>& overrides = {}) {
    std::wstring block;
    std::vector<std::wstring> vars = overrides;
    wchar_t* env = GetEnvironmentStringsW();
    for (const wchar_t* p = env; *p; p += wcslen(p) + 1) {
      std::wstring var = p;
      std::wstring name = var.substr(0, var.find(L'=', 1) + 1);
      bool overridden = std::any_of(overrides.begin(), overrides.end(), [&](const std::wstring& o) {
        return _wcsnicmp(o.c_str(), name.c_str(), name.size()) == 0;
      });
      if (!overridden) vars.push_back(var);
    }
    FreeEnvironmentStringsW(env);
    for (const auto& v : vars) block += v + L'\0';
    block += L'\0';
    std::wstring command = L"\"" + exe + L"\"";
    STARTUPINFOW si{};
    si.cb = sizeof si;
    started_ = CreateProcessW(exe.c_str(), command.data(), nullptr, nullptr, FALSE, CREATE_UNICODE_ENVIRONMENT,
                              block.data(), cwd.c_str(), &si, &info_);
  }
  ~Process() {
    if (!started_) return;
    if (WaitForSingleObject(info_.hProcess, 0) == WAIT_TIMEOUT) TerminateProcess(info_.hProcess, 99);
    CloseHandle(info_.hProcess);
    CloseHandle(info_.hThread);
  }
  bool Started() const { return started_; }
  DWORD Id() const { return info_.dwProcessId; }
  HANDLE Handle() const { return info_.hProcess; }
  HANDLE MainThread() const { return info_.hThread; }
  bool Running() const { return started_ && WaitForSingleObject(info_.hProcess, 0) == WAIT_TIMEOUT; }
  // The exit code, or -1 when it has not ended within timeoutMs.
  long ExitCode(DWORD timeoutMs = 10000) const {
    if (!started_ || WaitForSingleObject(info_.hProcess, timeoutMs) != WAIT_OBJECT_0) return -1;
    DWORD code = 0;
    GetExitCodeProcess(info_.hProcess, &code);
    return static_cast<long>(code);
  }

 private:
  bool started_ = false;
  PROCESS_INFORMATION info_{};
};

inline std::wstring ClassName(HWND window) {
  wchar_t name[256] = {};
  GetClassNameW(window, name, 256);
  return name;
}

// The window's text, read with WM_GETTEXT as an outside reader does.
inline std::wstring Text(HWND window) {
  if (!window) return L"<no window>";
  wchar_t text[1024] = {};
  // Patient: under emulation (the 32-bit guest of tests/vm32) a window's
  // thread may take seconds to get to its messages.
  SendMessageTimeoutW(window, WM_GETTEXT, 1024, reinterpret_cast<LPARAM>(text), SMTO_NORMAL, 10000, nullptr);
  return text;
}

// The toolkit's name of a control, kept as a global atom in a window property.
inline std::wstring ControlName(HWND window) {
  auto atom = static_cast<ATOM>(reinterpret_cast<UINT_PTR>(GetPropW(window, L"TkName")));
  wchar_t name[256] = {};
  if (atom) GlobalGetAtomNameW(atom, name, 256);
  return name;
}

struct TopWindowSearch {
  DWORD pid;
  const std::wstring* cls;
  bool visible;
  HWND found;
};

inline BOOL CALLBACK MatchTopWindow(HWND w, LPARAM p) {
  auto& s = *reinterpret_cast<TopWindowSearch*>(p);
  DWORD owner = 0;
  GetWindowThreadProcessId(w, &owner);
  if (owner != s.pid || (s.visible && !IsWindowVisible(w))) return TRUE;
  if (!s.cls->empty() && ClassName(w) != *s.cls) return TRUE;
  s.found = w;
  return FALSE;
}

// A top-level window of the process with the given class ("" for any).
inline HWND TopWindow(DWORD pid, const std::wstring& windowClass, bool visibleOnly = false) {
  TopWindowSearch s{pid, &windowClass, visibleOnly, nullptr};
  EnumWindows(MatchTopWindow, reinterpret_cast<LPARAM>(&s));
  return s.found;
}

// The default wait is long: on a loaded machine (the 32-bit guest running
// beside the wine64 suite) an installer's first window has taken over 15 s.
inline HWND WaitForTopWindow(DWORD pid, const std::wstring& windowClass, bool visibleOnly, DWORD timeoutMs = 30000,
                             DWORD intervalMs = 50) {
  HWND found = nullptr;
  WaitUntil([&] { return (found = TopWindow(pid, windowClass, visibleOnly)) != nullptr; }, timeoutMs, intervalMs);
  return found;
}

inline BOOL CALLBACK CollectWindow(HWND w, LPARAM p) {
  reinterpret_cast<std::vector<HWND>*>(p)->push_back(w);
  return TRUE;
}

inline std::vector<HWND> Descendants(HWND parent) {
  std::vector<HWND> all;
  EnumChildWindows(parent, CollectWindow, reinterpret_cast<LPARAM>(&all));
  return all;
}

// A control below parent by class and text.
inline HWND FindControl(HWND parent, const std::wstring& windowClass, const std::wstring& text) {
  for (HWND w : Descendants(parent))
    if (ClassName(w) == windowClass && Text(w) == text) return w;
  return nullptr;
}

// A control below parent by its toolkit name.
inline HWND FindNamed(HWND parent, const std::wstring& name) {
  for (HWND w : Descendants(parent))
    if (ControlName(w) == name) return w;
  return nullptr;
}

// The window with the keyboard focus in the thread that owns window.
inline HWND Focus(HWND window) {
  GUITHREADINFO info{};
  info.cbSize = sizeof info;
  return GetGUIThreadInfo(GetWindowThreadProcessId(window, nullptr), &info) ? info.hwndFocus : nullptr;
}

// Posted, so that a handler that shows a modal box or ends the process does
// not hold the driver.
inline void Click(HWND button) { PostMessageW(button, BM_CLICK, 0, 0); }

inline void PressAltKey(HWND target, wchar_t key) { PostMessageW(target, WM_SYSCHAR, key, 1 << 29); }

inline void PressKey(HWND target, UINT virtualKey) {
  PostMessageW(target, WM_KEYDOWN, virtualKey, 1);
  PostMessageW(target, WM_KEYUP, virtualKey, 0xC0000001);
}

// Waits until the process has handled everything posted to window so far:
// a sent message overtakes posted ones, so a pause between two of them gives
// the posted ones their turn. MORVIK_SETTLE_MS (default 100) lengthens the
// pause on a slow machine (tests/vm32/suite sets it for its emulated guest).
inline DWORD SettlePause() {
  static const DWORD pause = [] {
    char value[16] = {};
    const DWORD n = GetEnvironmentVariableA("MORVIK_SETTLE_MS", value, sizeof value);
    return n > 0 && n < sizeof value ? DWORD(std::strtoul(value, nullptr, 10)) : DWORD(100);
  }();
  return pause;
}

inline void Settle(HWND window) {
  DWORD_PTR result;
  SendMessageTimeoutW(window, WM_NULL, 0, 0, SMTO_NORMAL, 5000, &result);
  ::Sleep(SettlePause());
  SendMessageTimeoutW(window, WM_NULL, 0, 0, SMTO_NORMAL, 5000, &result);
}

// The DPI the window is laid out for (96 where the system cannot say).
UINT WindowDpi(HWND window) {
  using GetDpiForWindowProc = UINT(WINAPI*)(HWND);
  auto get = reinterpret_cast<GetDpiForWindowProc>(
      reinterpret_cast<void (*)()>(GetProcAddress(GetModuleHandleW(L"user32.dll"), "GetDpiForWindow")));
  UINT dpi = get ? get(window) : 0;
  return dpi ? dpi : 96;
}

// False while the window's thread is busy and handles no messages, as it is
// during the installation run.
inline bool Responsive(HWND window, UINT timeoutMs = 200) {
  DWORD_PTR result;
  return SendMessageTimeoutW(window, WM_NULL, 0, 0, SMTO_NORMAL, timeoutMs, &result) != 0;
}

// The position of a progress bar (0 when it does not answer).
inline int ProgressOf(HWND bar) {
  DWORD_PTR position = 0;
  SendMessageTimeoutW(bar, PBM_GETPOS, 0, 0, SMTO_NORMAL, 2000, &position);
  return int(position);
}

// The position of the main window's progress bar.
inline int BarPosition(HWND main) { return ProgressOf(FindNamed(main, L"ProgressBar")); }

// What the screen shows in r (screen coordinates), row by row from the top.
inline std::vector<COLORREF> ScreenPixels(const RECT& r) {
  const int w = r.right - r.left, h = r.bottom - r.top;
  if (w <= 0 || h <= 0) return {};
  HDC screen = GetDC(nullptr);
  HDC memory = CreateCompatibleDC(screen);
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof info.bmiHeader;
  info.bmiHeader.biWidth = w;
  info.bmiHeader.biHeight = -h;
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  void* bits = nullptr;
  HBITMAP image = CreateDIBSection(screen, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  HGDIOBJ old = SelectObject(memory, image);
  BitBlt(memory, 0, 0, w, h, screen, r.left, r.top, SRCCOPY);
  GdiFlush();
  std::vector<COLORREF> pixels(size_t(w) * h);
  const auto* pixel = static_cast<const uint32_t*>(bits);
  for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = RGB(pixel[i] >> 16 & 0xFF, pixel[i] >> 8 & 0xFF, pixel[i] & 0xFF);
  SelectObject(memory, old);
  DeleteObject(image);
  DeleteDC(memory);
  ReleaseDC(nullptr, screen);
  return pixels;
}

// Saves what the screen shows of window as a 24-bit BMP.
inline bool SaveScreenshot(HWND window, const std::wstring& path) {
  RECT r;
  if (!GetWindowRect(window, &r)) return false;
  const int w = r.right - r.left, h = r.bottom - r.top;
  const std::vector<COLORREF> pixels = ScreenPixels(r);
  if (pixels.empty()) return false;
  const DWORD stride = (w * 3 + 3) & ~3, size = stride * h;
  std::string rows(size, '\0');  // bottom-up, blue, green, red
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const COLORREF p = pixels[size_t(h - 1 - y) * w + x];
      char* at = &rows[y * stride + x * 3];
      at[0] = char(GetBValue(p)), at[1] = char(GetGValue(p)), at[2] = char(GetRValue(p));
    }
  BITMAPINFOHEADER header{sizeof header, w, h, 1, 24, BI_RGB, size, 0, 0, 0, 0};
  BITMAPFILEHEADER file{0x4D42, static_cast<DWORD>(sizeof(BITMAPFILEHEADER) + sizeof(BITMAPINFOHEADER) + size), 0, 0,
                        sizeof(BITMAPFILEHEADER) + sizeof(BITMAPINFOHEADER)};
  std::ofstream out(path.c_str(), std::ios::binary);
  out.write(reinterpret_cast<const char*>(&file), sizeof file);
  out.write(reinterpret_cast<const char*>(&header), sizeof header);
  out.write(rows.data(), size);
  return bool(out);
}

// Saves window as <out root>/screenshots/NAME.bmp, NAME-144dpi.bmp at 144 DPI.
// A screenshot is kept for people to look at and checks nothing, so it is no
// PASS; only one that cannot be written counts, as a FAIL.
inline void KeepScreenshot(HWND window, const std::string& name) {
  const std::wstring dir = OwnFolder() + L"..\\..\\screenshots\\";
  CreateDirectoryW(dir.c_str(), nullptr);
  const UINT dpi = WindowDpi(window);
  const std::wstring file = dir + std::wstring(name.begin(), name.end()) +
                            (dpi == 96 ? L"" : L"-" + std::to_wstring(dpi) + L"dpi") + L".bmp";
  if (SaveScreenshot(window, file))
    std::printf("INFO screenshot %s\n", name.c_str());
  else
    check::report(false, ("screenshot " + name).c_str(), "not written");
}

// The message box a process shows: its caption and text.
struct MessageBoxSeen {
  HWND window = nullptr;
  std::wstring caption, text;
};

inline MessageBoxSeen WaitForMessageBox(DWORD pid, DWORD timeoutMs = 15000) {
  MessageBoxSeen box;
  box.window = WaitForTopWindow(pid, L"#32770", true, timeoutMs);
  if (!box.window) return box;
  // A box seen at once may not carry its caption and text yet, and a busy
  // machine may let a read time out: read until both are there, for a while.
  WaitUntil(
      [&] {
        box.caption = Text(box.window);
        for (HWND w : Descendants(box.window))
          if (ClassName(w) == L"Static" && !Text(w).empty()) box.text = Text(w);
        return !box.caption.empty() && !box.text.empty();
      },
      10000);
  return box;
}

inline void DismissMessageBox(const MessageBoxSeen& box) { PostMessageW(box.window, WM_COMMAND, IDOK, 0); }

}  // namespace driver
