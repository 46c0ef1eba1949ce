// SETUP.EXE of the demo game, its configuration program. The installer starts
// it hidden in the install folder; it then writes the default settings into
// its current folder and ends, which shows where it was started. Started
// visibly (from the start-options link) it also says what it wrote.
#include <windows.h>

#include <string>

#include "tools/common/cp1250.h"

namespace {

const char kSettingsFile[] = "morvik.ini";
const char kDefaults[] =
    "[Morvik]\r\n"
    "Zene=1\r\n"
    "Hangok=1\r\n"
    "Felbontas=640x480\r\n"
    "Nyelv=hu\r\n";

bool StartedHidden() {
  STARTUPINFOA info = {};
  info.cb = sizeof info;
  GetStartupInfoA(&info);
  return (info.dwFlags & STARTF_USESHOWWINDOW) && info.wShowWindow == SW_HIDE;
}

bool WriteSettings() {
  HANDLE file = CreateFileA(kSettingsFile, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  DWORD written = 0;
  const DWORD size = sizeof kDefaults - 1;
  const bool ok = WriteFile(file, kDefaults, size, &written, nullptr) && written == size;
  return CloseHandle(file) && ok;
}

}  // namespace

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
  const bool ok = WriteSettings();
  if (!StartedHidden()) {
    const std::string text = pack::Cp1250FromUtf8(ok ? "A beállítások elmentve (morvik.ini)." : "A beállításokat nem sikerült menteni.");
    MessageBoxA(nullptr, text.c_str(), pack::Cp1250FromUtf8("Mor-vik – Indítási opciók").c_str(),
                ok ? MB_ICONINFORMATION : MB_ICONERROR);
  }
  return ok ? 0 : 1;
}
