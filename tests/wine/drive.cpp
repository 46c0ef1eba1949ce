// drive INSTALLER SHOTDIR: starts the installer, saves a screenshot of each of
// its three pages into SHOTDIR (page0.bmp ...) while pressing Next, then
// presses Exit. Returns the installer's exit code. scripts/run uses it when
// there is no display to show the installer on.
#include <windows.h>

#include <cstdio>
#include <string>

#include "tests/wine/driver.h"

using namespace driver;

int wmain(int argc, wchar_t** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: drive INSTALLER SHOTDIR\n");
    return 2;
  }
  const std::wstring installer = argv[1], shots = std::wstring(argv[2]) + L"\\";
  const std::wstring folder = installer.substr(0, installer.find_last_of(L"\\/") + 1);
  Process process(installer, folder.empty() ? L"." : folder);
  HWND main = WaitForTopWindow(process.Id(), L"TMain", true, 30000);
  if (!main) {
    std::fprintf(stderr, "drive: the installer shows no window\n");
    return 3;
  }
  CreateDirectoryW(shots.c_str(), nullptr);
  for (int page = 0; page < 3; ++page) {
    Settle(main);
    // The run on the last page ends with the bar at its end, or a box.
    if (page == 2)
      WaitUntil([&] { return TopWindow(process.Id(), L"#32770", true) || BarPosition(main) == 100; }, 600000);
    Settle(main);
    SaveScreenshot(main, shots + L"page" + std::to_wstring(page) + L".bmp");
    std::printf("page %d saved\n", page);
    if (page < 2) Click(FindNamed(main, L"Tovabb"));
  }
  Click(FindNamed(main, L"Kilepes"));
  return static_cast<int>(process.ExitCode(30000));
}
