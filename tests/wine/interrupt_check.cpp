// Ctrl-C in the console stops morvik-pack.exe, `pkr.exe create` and
// `pkr.exe extract` half way with Windows' own exit code for it, and leaves
// neither the output nor its temporary file. The check gets a console of its
// own, starts each tool in it on the demo game with a large file added (or
// on an archive of that file), waits for the temporary file, and sends Ctrl-C
// to the console. Run from out/<build>/tests, beside the tools in .. and the
// demo folder.
#include <windows.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

#include "tests/wine/check.h"
#include "tests/wine/driver.h"

namespace {

namespace fs = std::filesystem;

const std::wstring kTests = driver::OwnFolder();
const std::wstring kDemo = kTests + (sizeof(void*) == 8 ? L"..\\..\\demo\\win64" : L"..\\..\\demo\\win32");

// Text-like bytes that pack slowly at the best level.
void WriteLargeFile(const fs::path& path, size_t size) {
  std::ofstream out(path, std::ios::binary);
  static const char* words[] = {"morvik ", "játék ", "telepítő ", "zene ", "minta\r\n", "kalóz ", "sziget "};
  uint32_t state = 1;
  for (size_t written = 0; written < size;) {
    state = state * 1103515245u + 12345u;
    const char* w = words[(state >> 16) % 7];
    out << w << (state >> 24);
    written += std::char_traits<char>::length(w) + 3;
  }
}

// The packer's temporary output (NAME.partNNN) or the library's (.pkr-HEX).
bool AnyPartFile(const fs::path& folder) {
  std::error_code error;
  for (const auto& e : fs::directory_iterator(folder, error)) {
    const std::wstring name = e.path().filename().wstring();
    if (name.find(L".part") != std::wstring::npos || name.rfind(L".pkr-", 0) == 0) return true;
  }
  return false;
}

BOOL WINAPI IgnoreOurOwnStop(DWORD) { return TRUE; }

// Runs `command` to its end; its exit code, or -1 when it did not start.
long RunToEnd(std::wstring command) {
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  if (!CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process))
    return -1;
  WaitForSingleObject(process.hProcess, INFINITE);
  DWORD code = 0;
  GetExitCodeProcess(process.hProcess, &code);
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  return long(code);
}

// Starts `command` on the shared console, sends Ctrl-C once it writes its
// temporary file in `output`'s folder, and checks how it ended. A tool that
// writes its file in a fraction of a second (`hold`) is polled closely and
// its main thread held while the Ctrl-C arrives, so that it cannot finish
// first.
void InterruptCase(const std::string& tool, std::wstring command, const fs::path& output, bool hold = false) {
  const auto name = [&tool](const char* what) { return "interrupt: " + tool + ": " + what; };
  const auto expect = [&name](const char* what, bool ok) { return check::report(ok, name(what).c_str()); };
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  if (!expect("starts", CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                                       &startup, &process) != 0))
    return;
  // Up to two minutes for the tool to read the game and open its output.
  const DWORD poll = hold ? 1 : 100;
  bool started = false;
  for (DWORD waited = 0; waited < 120000 && !started; waited += poll) {
    started = AnyPartFile(output.parent_path());
    if (started && hold) {
      SuspendThread(process.hThread);
      started = AnyPartFile(output.parent_path());  // still writing it
      if (!started) ResumeThread(process.hThread);
    }
    if (!started && WaitForSingleObject(process.hProcess, poll) == WAIT_OBJECT_0) break;
  }
  expect("it is writing its temporary file", started);
  if (!hold) Sleep(500);
  expect("Ctrl-C is sent", GenerateConsoleCtrlEvent(CTRL_C_EVENT, 0) != 0);
  if (hold) {
    Sleep(200);  // for the console's handler to take it
    ResumeThread(process.hThread);
  }
  const bool ended = WaitForSingleObject(process.hProcess, 120000) == WAIT_OBJECT_0;
  DWORD code = 0;
  GetExitCodeProcess(process.hProcess, &code);
  if (!ended) TerminateProcess(process.hProcess, 1);
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  expect("it ends", ended);
  check::report(code == DWORD(0xC000013A), name("the exit code is Ctrl-C's").c_str(),
                "got " + std::to_string(code) + ", want " + std::to_string(DWORD(0xC000013A)));
  expect("no output under its name", !fs::exists(output));
  expect("no temporary file left", !AnyPartFile(output.parent_path()));
}

}  // namespace

int main() {
  const fs::path work = fs::temp_directory_path() / "morvik_interrupt";
  std::error_code error;
  fs::remove_all(work, error);
  fs::create_directories(work / "out");
  fs::copy(kDemo, work / "game", fs::copy_options::recursive);
  WriteLargeFile(work / "game" / "large.txt", 8u << 20);

  // A console of our own, shared with the tool: Ctrl-C goes to everything on it.
  FreeConsole();
  AllocConsole();
  SetConsoleCtrlHandler(IgnoreOurOwnStop, TRUE);

  const fs::path game = work / "game", setup = work / "out" / "setup.exe", archive = work / "out" / "game.ace";
  InterruptCase("morvik-pack.exe",
                L"\"" + kTests + L"..\\morvik-pack.exe\" \"" + game.wstring() + L"\" -o \"" + setup.wstring() +
                    L"\" --archive-only --quiet",
                setup);
  InterruptCase("pkr.exe create",
                L"\"" + kTests + L"..\\pkr.exe\" create --level 5 \"" + archive.wstring() + L"\" \"" + game.wstring() +
                    L"\"",
                archive);
  const fs::path big = work / "big.ace", extracted = work / "extracted" / "large.txt";
  check::report(RunToEnd(L"\"" + kTests + L"..\\pkr.exe\" create --level 0 \"" + big.wstring() + L"\" \"" +
                         (work / "game" / "large.txt").wstring() + L"\"") == 0,
                "interrupt: an archive of the large file to extract is made");
  fs::create_directories(extracted.parent_path());
  InterruptCase("pkr.exe extract",
                L"\"" + kTests + L"..\\pkr.exe\" extract \"" + big.wstring() + L"\" \"" +
                    extracted.parent_path().wstring() + L"\"",
                extracted, true);
  fs::remove_all(work, error);
  return check::failures();
}
