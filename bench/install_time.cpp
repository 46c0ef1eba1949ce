// install_time INSTALLER FOLDER TEMP: one whole installation run of INSTALLER
// into FOLDER, with TEMP as its temporary folder, timed from the click that
// starts it to the deletion of the library file, its last step. Prints one line
// for bench/install_speed:
//   install_time: run S s, copy S s, hung S s, longest unanswered S s, exit N
// "copy" is the moment the payload's copy has its full size, "hung" how long
// Windows' own test (IsHungAppWindow) counted the window as not responding,
// "longest unanswered" the longest a message sent to the window waited for
// its answer (asked over and over on a thread of its own).
#include <windows.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <string>

#include "tests/wine/driver.h"

using namespace driver;

namespace {

long long FileSize(const std::wstring& path) {
  WIN32_FILE_ATTRIBUTE_DATA data;
  if (!GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data)) return -1;
  return (static_cast<long long>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
}

constexpr long long kPayloadOffset = 0x46400;

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: install_time INSTALLER FOLDER TEMP\n");
    return 2;
  }
  const std::wstring installer = argv[1], folder = argv[2], temp = std::wstring(argv[3]) + L"\\";
  const long long payload = FileSize(installer) - kPayloadOffset;
  Process process(installer, temp, {L"TEMP=" + temp, L"TMP=" + temp});
  HWND main = WaitForTopWindow(process.Id(), L"TMain", true, 60000);
  if (!main) {
    std::fprintf(stderr, "install_time: the installer shows no window\n");
    return 3;
  }
  Settle(main);
  Click(FindNamed(main, L"Tovabb"));
  Settle(main);
  SendMessageW(FindNamed(main, L"DirEdit"), WM_SETTEXT, 0, reinterpret_cast<LPARAM>(folder.c_str()));
  Settle(main);

  using Clock = std::chrono::steady_clock;
  const auto since = [start = Clock::now()] { return std::chrono::duration<double>(Clock::now() - start).count(); };
  Click(FindNamed(main, L"Tovabb"));
  // Asked on a thread of its own, so that a window that does not answer does
  // not hold the polling below.
  struct Asker {
    HWND window;
    decltype(since)& clock;
    std::atomic<bool> running{true};
    double longest = 0;
    static DWORD WINAPI Ask(void* self) {
      auto& a = *static_cast<Asker*>(self);
      while (a.running) {
        const double asked = a.clock();
        DWORD_PTR result;
        SendMessageTimeoutW(a.window, WM_NULL, 0, 0, SMTO_NORMAL, 60000, &result);
        a.longest = std::max(a.longest, a.clock() - asked);
        ::Sleep(10);
      }
      return 0;
    }
  } asker{main, since};
  HANDLE thread = CreateThread(nullptr, 0, Asker::Ask, &asker, 0, nullptr);
  const std::wstring library = temp + L"pkr.dll", copy = temp + L"temp.ace";
  double copied = -1, hung = 0, last = 0;
  while (process.Running() && FileExists(library) && !TopWindow(process.Id(), L"#32770", true) && since() < 1800) {
    if (copied < 0 && FileSize(copy) == payload) copied = since();
    const double now = since();
    if (IsHungAppWindow(main)) hung += now - last;
    last = now;
    ::Sleep(2);
  }
  const double run = since();
  const bool box = TopWindow(process.Id(), L"#32770", true) != nullptr;
  asker.running = false;
  WaitForSingleObject(thread, INFINITE);
  CloseHandle(thread);
  const double unanswered = asker.longest;
  Settle(main);
  Click(FindNamed(main, L"Kilepes"));
  const long code = process.ExitCode(30000);
  std::printf("install_time: run %.2f s, copy %.2f s, hung %.2f s, longest unanswered %.2f s, exit %ld%s\n", run,
              copied, hung, unanswered, code, box ? ", a message box showed" : "");
  return box || code != 0 ? 1 : 0;
}
