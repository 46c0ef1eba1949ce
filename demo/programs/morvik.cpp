// Morvik.exe of the demo game: a window that stands for the game itself.
#include <windows.h>

#include <string>

#include "tools/common/cp1250.h"

namespace {

const char kClassName[] = "MorvikDemoGame";

void Paint(HWND window) {
  static const std::string title = "Mor-vik";
  static const std::string line = pack::Cp1250FromUtf8("Bemutató változat – itt futna a játék.");
  PAINTSTRUCT ps;
  // BeginPaint also marks the window's area as painted; without it Windows would keep sending
  // WM_PAINT.
  HDC dc = BeginPaint(window, &ps);
  RECT area;
  GetClientRect(window, &area);
  // The window class has no background brush, so this fill is what clears the old contents.
  FillRect(dc, &area, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
  SetBkMode(dc, TRANSPARENT);
  SetTextColor(dc, RGB(230, 190, 60));
  RECT top = area;
  // The title sits on the middle line and the text hangs 8 pixels below it: in a client area 440
  // high, at 220 and 228.
  top.bottom = area.bottom / 2;
  DrawTextA(dc, title.c_str(), -1, &top, DT_CENTER | DT_BOTTOM | DT_SINGLELINE);
  SetTextColor(dc, RGB(200, 200, 200));
  RECT bottom = area;
  bottom.top = area.bottom / 2 + 8;
  DrawTextA(dc, line.c_str(), -1, &bottom, DT_CENTER | DT_TOP | DT_SINGLELINE);
  EndPaint(window, &ps);
}

LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_PAINT:
      Paint(window);
      return 0;
    case WM_KEYDOWN:
      if (wParam == VK_ESCAPE) DestroyWindow(window);
      return 0;
    case WM_DESTROY:
      // Destroying the window does not end the program by itself; this posts the WM_QUIT that
      // makes GetMessageA return 0 and the loop in WinMain stop.
      PostQuitMessage(0);
      return 0;
  }
  return DefWindowProcA(window, message, wParam, lParam);
}

}  // namespace

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int show) {
  WNDCLASSA wc = {};
  wc.lpfnWndProc = WindowProc;
  wc.hInstance = instance;
  wc.hCursor = LoadCursor(nullptr, IDC_ARROW);
  wc.hIcon = LoadIcon(nullptr, IDI_APPLICATION);
  wc.lpszClassName = kClassName;
  if (!RegisterClassA(&wc)) return 1;
  HWND window = CreateWindowA(kClassName, "Mor-vik", WS_OVERLAPPEDWINDOW, CW_USEDEFAULT, CW_USEDEFAULT, 640, 480,
                              nullptr, nullptr, instance, nullptr);
  if (!window) return 1;
  ShowWindow(window, show);
  MSG msg;
  // GetMessageA returns -1 on an error, which a plain truth test would take for a message.
  while (GetMessageA(&msg, nullptr, 0, 0) > 0) {
    TranslateMessage(&msg);
    DispatchMessageA(&msg);
  }
  return 0;
}
