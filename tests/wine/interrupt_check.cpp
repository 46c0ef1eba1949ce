// Ctrl-C in the console stops morvik-pack.exe half way with Windows' own exit
// code for it, and leaves neither the output nor its temporary file. The
// check gets a console of its own, starts the tool in it on the demo game
// with a large file added, waits for the temporary file, and sends Ctrl-C to
// the console. Run from out/<build>/tests, beside ../morvik-pack.exe and the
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
const std::wstring kTool = kTests + L"..\\morvik-pack.exe";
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

bool AnyPartFile(const fs::path& folder) {
  std::error_code error;
  for (const auto& e : fs::directory_iterator(folder, error))
    if (e.path().filename().wstring().find(L".part") != std::wstring::npos) return true;
  return false;
}

BOOL WINAPI IgnoreOurOwnStop(DWORD) { return TRUE; }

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

  const fs::path output = work / "out" / "setup.exe";
  std::wstring command = L"\"" + kTool + L"\" \"" + (work / "game").wstring() + L"\" -o \"" + output.wstring() +
                         L"\" --archive-only --quiet";
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  if (!check::report(CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                                    &process) != 0,
                     "interrupt: morvik-pack.exe starts")) {
    return check::failures();
  }
  // Up to two minutes for the tool to read the game and open its output.
  bool started = false;
  for (int i = 0; i < 1200 && !started; ++i) {
    started = AnyPartFile(output.parent_path());
    if (!started && WaitForSingleObject(process.hProcess, 100) == WAIT_OBJECT_0) break;
  }
  CHECK("interrupt: the tool is writing its temporary file", started);
  Sleep(500);
  CHECK("interrupt: Ctrl-C is sent", GenerateConsoleCtrlEvent(CTRL_C_EVENT, 0) != 0);
  const bool ended = WaitForSingleObject(process.hProcess, 120000) == WAIT_OBJECT_0;
  DWORD code = 0;
  GetExitCodeProcess(process.hProcess, &code);
  if (!ended) TerminateProcess(process.hProcess, 1);
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  CHECK("interrupt: the tool ends", ended);
  CHECK_EQ("interrupt: the exit code is Ctrl-C's", code, DWORD(0xC000013A));
  CHECK("interrupt: no output under its name", !fs::exists(output));
  CHECK("interrupt: no temporary file left", !AnyPartFile(output.parent_path()));
  fs::remove_all(work, error);
  return check::failures();
}
