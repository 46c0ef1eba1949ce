// The installer's wizard window driven from outside: pages, texts, focus,
// keyboard, exit codes, and where the extraction library comes from.
// Screenshots of the three pages go to <out root>/screenshots.
#include <windows.h>
#include <commctrl.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "tests/wine/check.h"
#include "tests/wine/driver.h"
#include "tests/wine/shell_folders.h"

using namespace driver;

namespace {

const std::wstring kCaption = L"Mor-vik v1.0.6 - Telepítő ...";

struct Fixture {
  std::wstring dir;        // the installer's folder, with a decoy pkr.dll beside it
  std::wstring installer;  // the copy of the installer started there
  std::wstring temp;       // TEMP for the run, with a trailing backslash
};

// The stub carries no payload: its run ends in the damaged-installer box. The
// packaged demo installer runs all the way.
const wchar_t kStub[] = L"stub.exe";
const wchar_t kPackaged[] = L"MorvikSetup.exe";

// A fresh folder with a copy of the installer and a pkr.dll beside it that
// must play no part, and an empty temporary folder.
Fixture Prepare(const std::wstring& name, const wchar_t* installer = kStub) {
  const std::wstring tests = OwnFolder(), build = tests + L"..\\";
  Fixture f{tests + L"ui-" + name + L"\\", L"", tests + L"ui-" + name + L"-temp\\"};
  for (const std::wstring& d : {f.dir, f.temp}) {
    CreateDirectoryW(d.c_str(), nullptr);
    DeleteFileW((d + L"pkr.dll").c_str());
    DeleteFileW((d + L"temp.ace").c_str());
  }
  f.installer = f.dir + installer;
  CopyFileW((build + installer).c_str(), f.installer.c_str(), FALSE);
  CopyFileW((build + L"pkr.dll").c_str(), (f.dir + L"pkr.dll").c_str(), FALSE);
  return f;
}

// Points the folder box into the fixture, so that whatever the run on the
// progress page does stays there (and the default folder stays untouched for
// other checks).
void UseFixtureFolder(HWND main, const Fixture& f) {
  const std::wstring folder = f.dir + L"install";
  SendMessageW(FindNamed(main, L"DirEdit"), WM_SETTEXT, 0, reinterpret_cast<LPARAM>(folder.c_str()));
}

// The paths of the modules loaded in the process.
std::vector<std::wstring> LoadedModules(HANDLE process) {
  using EnumModules = BOOL(WINAPI*)(HANDLE, HMODULE*, DWORD, DWORD*);
  using ModuleName = DWORD(WINAPI*)(HANDLE, HMODULE, LPWSTR, DWORD);
  HMODULE kernel = GetModuleHandleW(L"kernel32.dll");
  auto enumModules = reinterpret_cast<EnumModules>(
      reinterpret_cast<void (*)()>(GetProcAddress(kernel, "K32EnumProcessModules")));
  auto moduleName = reinterpret_cast<ModuleName>(
      reinterpret_cast<void (*)()>(GetProcAddress(kernel, "K32GetModuleFileNameExW")));
  std::vector<std::wstring> names;
  HMODULE modules[512];
  DWORD needed = 0;
  if (!enumModules || !moduleName || !enumModules(process, modules, sizeof modules, &needed)) return names;
  for (DWORD i = 0; i < needed / sizeof(HMODULE) && i < 512; ++i) {
    wchar_t path[MAX_PATH] = {};
    moduleName(process, modules[i], path, MAX_PATH);
    names.push_back(path);
  }
  return names;
}

std::wstring Lower(std::wstring s) {
  CharLowerBuffW(s.data(), static_cast<DWORD>(s.size()));
  return s;
}

std::wstring FullPath(const std::wstring& path) {
  wchar_t full[MAX_PATH];
  GetFullPathNameW(path.c_str(), MAX_PATH, full, nullptr);
  return full;
}

bool IsChecked(HWND box) { return SendMessageW(box, BM_GETCHECK, 0, 0) == BST_CHECKED; }

// Which of the three pages is visible, as a string of 0s and 1s.
std::string VisiblePages(HWND main) {
  std::string pages;
  for (const wchar_t* name : {L"UdvGroupBox", L"DirGroupBox", L"ProgressGroupBox"})
    pages += IsWindowVisible(FindNamed(main, name)) ? '1' : '0';
  return pages;
}


// How far the label's box reaches past the last column its text is drawn in,
// read off the screen: the box is sized to its text, measured in the font the
// text is drawn in, so a few pixels at most.
int SpareWidth(HWND label) {
  RECT r;
  GetWindowRect(label, &r);
  const int width = r.right - r.left;
  const std::vector<COLORREF> pixels = ScreenPixels(r);
  if (pixels.empty()) return -1;
  const COLORREF ground = GetSysColor(COLOR_BTNFACE);
  int last = -1;
  for (size_t i = 0; i < pixels.size(); ++i)
    if (pixels[i] != ground) last = std::max(last, int(i % width));
  return width - (last + 1);
}

// Each label of a page: its box no wider than its text, and inside its group
// box's frame (a box over the frame paints a gap into it).
void CheckLabelBoxes(HWND main, const wchar_t* groupBox, std::initializer_list<const wchar_t*> labels) {
  const int dpi = static_cast<int>(WindowDpi(main));
  RECT frame;
  GetWindowRect(FindNamed(main, groupBox), &frame);
  for (const wchar_t* name : labels) {
    HWND label = FindNamed(main, name);
    RECT r;
    GetWindowRect(label, &r);
    const int spare = SpareWidth(label);
    // A trailing space ("Könyvtár: ") is part of the text but draws nothing.
    const int space = Text(label).ends_with(L' ') ? MulDiv(5, dpi, 96) : 0;
    // Under code page 1250 "MS Sans Serif" is wine's raster font, as on the
    // players' machines. Above 96 DPI wine scales it, and the slanted title's
    // letters come out spaced wider than it draws them: that box is not read.
    if (dpi != 96 && std::wstring(name) == L"Label1")
      std::printf("INFO %s at %d DPI: %d px to spare (wine's scaled raster font)\n", Utf8(name).c_str(), dpi, spare);
    else
      CHECK((Utf8(name) + " is as wide as its text (" + std::to_string(spare) + " px to spare)").c_str(),
            spare >= 0 && spare <= MulDiv(2, dpi, 96) + space);
    CHECK((Utf8(name) + " stays inside its group box's frame").c_str(), r.right <= frame.right - 2);
  }
}

void CheckWelcomePage(HWND main) {
  struct {
    const wchar_t* name;
    const wchar_t* text;
  } labels[] = {
      {L"Label1", L"Üdvözöllek !"},
      {L"Label9", L"A tovább gomb megnyomására megkezdődik"},
      {L"Label10", L"a telepítés. A játék 20 MB szabad merevlemez"},
      {L"Label11", L"területet igényel. További információkért"},
      {L"Label13", L"lásd az olvassel.txt fájlt."},
      {L"Label14", L"Kellemes időtöltést kívánnak a:"},
      {L"Label15", L"Nodrimax tagjai"},
  };
  for (const auto& l : labels)
    CHECK_EQ(("welcome text " + Utf8(l.name)).c_str(), Utf8(Text(FindNamed(main, l.name))), Utf8(l.text));
  CHECK_EQ("only the welcome page shows", VisiblePages(main), std::string("100"));
  CHECK("Next button carries its text", FindControl(main, L"Button", L"&Tovább") != nullptr);
  CHECK("Exit button carries its text", FindControl(main, L"Button", L"&Kilépés") != nullptr);
  CHECK_EQ("focus starts on Exit", Utf8(Text(Focus(main))), Utf8(L"&Kilépés"));
  CheckLabelBoxes(main, L"UdvGroupBox", {L"Label1", L"Label9", L"Label10", L"Label11", L"Label13", L"Label14", L"Label15"});
}

void CheckFolderPage(HWND main) {
  CHECK_EQ("Next shows the folder page", VisiblePages(main), std::string("010"));
  CHECK_EQ("default folder", Utf8(Text(FindNamed(main, L"DirEdit"))), std::string("C:\\Program Files\\Morvik"));
  CHECK_EQ("folder prompt", Utf8(Text(FindNamed(main, L"Label2"))),
           Utf8(L"Kérlek válassz könyvtárat, ahova instalálhatom a játékot:"));
  CHECK_EQ("folder label keeps its trailing space", Utf8(Text(FindNamed(main, L"Label3"))), Utf8(L"Könyvtár: "));
  CHECK_EQ("browse button", Utf8(Text(FindNamed(main, L"Talloz"))), Utf8(L"T&allózás"));
  HWND desktop = FindControl(main, L"Button", L"Ikon elhelyezése az Asztalra");
  CHECK("desktop icon box is ticked", desktop && IsChecked(desktop));
  CHECK_EQ("folder box is an edit box", Utf8(ClassName(FindNamed(main, L"DirEdit"))), std::string("Edit"));
  CheckLabelBoxes(main, L"DirGroupBox", {L"Label2", L"Label3"});
}

void CheckProgressPage(HWND main) {
  CHECK_EQ("Next shows the progress page", VisiblePages(main), std::string("001"));
  CHECK("Next disables itself on the progress page", !IsWindowEnabled(FindNamed(main, L"Tovabb")));
  CHECK("Exit stays enabled", IsWindowEnabled(FindNamed(main, L"Kilepes")));
  CHECK_EQ("progress title", Utf8(Text(FindNamed(main, L"Label4"))), Utf8(L"Kis türelmét kérjük ..."));
  const wchar_t* steps[] = {L"Könyvtár ellenőrzése, létrehozása ...", L"Az adatok kicsomagolása ...",
                            L"A zenék kicsomagolása ...", L"Linkek létrerehozása ..."};
  const wchar_t* stepLabels[] = {L"Label5", L"Label6", L"Label7", L"Label8"};
  for (int i = 0; i < 4; ++i)
    CHECK_EQ(("step text " + Utf8(stepLabels[i])).c_str(), Utf8(Text(FindNamed(main, stepLabels[i]))),
             Utf8(steps[i]));
  HWND bar = FindNamed(main, L"ProgressBar");
  CHECK_EQ("progress bar class", Utf8(ClassName(bar)), std::string("msctls_progress32"));
  CHECK_EQ("progress bar range ends at 100", static_cast<long>(SendMessageW(bar, PBM_GETRANGE, FALSE, 0)), 100L);
  CHECK_EQ("file name label empty after the run", Utf8(Text(FindNamed(main, L"FNameLabel"))), std::string());
  CHECK_EQ("CRC label empty after the run", Utf8(Text(FindNamed(main, L"CRCLabel"))), std::string());
}

// Where the run's links go, so that the prefix's own folders stay untouched.
struct LinkFolders : shell_folders::Repointed {
  explicit LinkFolders(const Fixture& f)
      : Repointed({{L"Programs", f.dir + L"programs"}, {L"Desktop", f.dir + L"desktop"}}) {
    for (const wchar_t* d : {L"programs", L"desktop"}) CreateDirectoryW((f.dir + d).c_str(), nullptr);
  }
};

// Alt+T and a click on the disabled Next: both would start the run again,
// where it would work on the library it has already let go of.
void PushNext(HWND main) {
  PressAltKey(Focus(main) ? Focus(main) : main, L't');
  Click(FindNamed(main, L"Tovabb"));
}

// The run's end as it shows: the bar at 100, the temporary archive gone.
bool RunFinished(HWND main, const Fixture& f) {
  return BarPosition(main) == 100 && !FileExists(f.temp + L"temp.ace");
}

// One run through all three pages with the packaged installer, whose run goes
// all the way; Next pushed while the run holds the window and again after it.
void WalkThePages() {
  Fixture f = Prepare(L"walk", kPackaged);
  LinkFolders links(f);
  Process installer(f.installer, f.dir, {L"TEMP=" + f.temp, L"TMP=" + f.temp});
  CHECK("installer starts", installer.Started());
  HWND main = WaitForTopWindow(installer.Id(), L"TMain", true);
  if (!CHECK("main window appears", main != nullptr)) return;
  Settle(main);
  CHECK_EQ("window caption", Utf8(Text(main)), Utf8(kCaption));
  const UINT dpi = WindowDpi(main);
  if (const char* expected = std::getenv("MORVIK_EXPECT_DPI"))
    CHECK_EQ("the screen's DPI setting is in use", static_cast<long>(dpi), std::atol(expected));
  RECT client;
  GetClientRect(main, &client);
  CHECK_EQ("client width, scaled", client.right, static_cast<long>(MulDiv(500, dpi, 96)));
  CHECK_EQ("client height, scaled", client.bottom, static_cast<long>(MulDiv(320, dpi, 96)));
  RECT next;
  GetWindowRect(FindNamed(main, L"Tovabb"), &next);
  CHECK_EQ("controls scale too", static_cast<long>(next.right - next.left), static_cast<long>(MulDiv(75, dpi, 96)));
  LONG style = GetWindowLongW(main, GWL_STYLE);
  CHECK("fixed border with system menu only",
        (style & WS_SYSMENU) && !(style & (WS_THICKFRAME | WS_MINIMIZEBOX | WS_MAXIMIZEBOX)));

  const std::wstring written = f.temp + L"pkr.dll";
  CHECK("pkr.dll is written into TEMP", FileExists(written));
  CHECK("pkr.dll in TEMP is the library byte for byte",
        ReadFile(written) == ReadFile(OwnFolder() + L"..\\pkr.dll"));
  bool fromTemp = false, fromBeside = false;
  for (const std::wstring& m : LoadedModules(installer.Handle())) {
    fromTemp |= Lower(FullPath(m)) == Lower(FullPath(written));
    fromBeside |= Lower(FullPath(m)) == Lower(FullPath(f.dir + L"pkr.dll"));
  }
  CHECK("the library is loaded from TEMP", fromTemp);
  CHECK("the pkr.dll beside the installer is not loaded", !fromBeside);

  CheckWelcomePage(main);
  KeepScreenshot(main, "page0-welcome");

  Click(FindNamed(main, L"Tovabb"));
  Settle(main);
  CheckFolderPage(main);
  KeepScreenshot(main, "page1-folder");
  UseFixtureFolder(main, f);

  Click(FindNamed(main, L"Tovabb"));
  // The payload's copy lives from the run's second step to its end.
  CHECK("the run starts", WaitUntil([&] { return FileExists(f.temp + L"temp.ace"); }, 10000, 5));
  // Queued behind the run: handled once it has ended.
  PushNext(main);
  // Deleting the library file is the run's last step.
  WaitUntil([&] { return !installer.Running() || !FileExists(written); }, 120000);
  Settle(main);
  CHECK("the run went all the way", RunFinished(main, f));
  CHECK("Alt+T and Next pushed during the run change nothing",
        installer.Running() && VisiblePages(main) == "001" && RunFinished(main, f));
  CheckProgressPage(main);
  KeepScreenshot(main, "page2-progress");

  PressAltKey(Focus(main) ? Focus(main) : main, L't');
  Settle(main);
  CHECK("Alt+T after the run changes nothing",
        installer.Running() && VisiblePages(main) == "001" && RunFinished(main, f));
  Click(FindNamed(main, L"Tovabb"));
  Settle(main);
  CHECK("a click on the disabled Next after the run does nothing",
        installer.Running() && VisiblePages(main) == "001" && RunFinished(main, f));

  Click(FindNamed(main, L"Kilepes"));
  CHECK_EQ("Exit on the progress page ends with 0", installer.ExitCode(), 0L);
}

// Keyboard only: Tab moves from Exit to Next, Enter and Alt+T step on, Alt+K
// exits. Whatever the run on the progress page shows, the focus must not stay
// on the disabled Next.
void KeyboardWalk() {
  Fixture f = Prepare(L"keys");
  Process installer(f.installer, f.dir, {L"TEMP=" + f.temp, L"TMP=" + f.temp});
  HWND main = WaitForTopWindow(installer.Id(), L"TMain", true);
  if (!CHECK("main window appears for the keyboard", main != nullptr)) return;
  Settle(main);
  PressKey(Focus(main), VK_TAB);
  Settle(main);
  CHECK_EQ("Tab moves from Exit to Next", Utf8(ControlName(Focus(main))), std::string("Tovabb"));
  PressKey(Focus(main), VK_RETURN);
  Settle(main);
  CHECK_EQ("Enter clicks the focused Next", VisiblePages(main), std::string("010"));
  UseFixtureFolder(main, f);
  PressAltKey(Focus(main), L't');
  Settle(main);
  CHECK_EQ("Alt+T clicks Next", VisiblePages(main), std::string("001"));
  CHECK("the focus does not stay on the disabled Next", ControlName(Focus(main)) != L"Tovabb");
  Click(FindNamed(main, L"Kilepes"));
  CHECK_EQ("Exit after the keyboard walk ends with 0", installer.ExitCode(), 0L);

  Fixture g = Prepare(L"altk");
  Process again(g.installer, g.dir, {L"TEMP=" + g.temp, L"TMP=" + g.temp});
  main = WaitForTopWindow(again.Id(), L"TMain", true);
  if (!CHECK("main window appears for Alt+K", main != nullptr)) return;
  Settle(main);
  PressAltKey(Focus(main), L'k');
  CHECK_EQ("Alt+K exits with 0", again.ExitCode(), 0L);
  CHECK("the library file stays in TEMP after Alt+K", FileExists(g.temp + L"pkr.dll"));
}

// Exit (the button) or the close box on each page: the program ends with 0.
void EndOnEachPage() {
  for (bool closeBox : {false, true}) {
    for (int page = 0; page < 3; ++page) {
      Fixture f = Prepare((closeBox ? L"close" : L"exit") + std::to_wstring(page));
      Process installer(f.installer, f.dir, {L"TEMP=" + f.temp, L"TMP=" + f.temp});
      HWND main = WaitForTopWindow(installer.Id(), L"TMain", true);
      if (!CHECK("main window appears", main != nullptr)) return;
      for (int i = 0; i < page; ++i) {
        Settle(main);
        if (i == 1) UseFixtureFolder(main, f);
        Click(FindNamed(main, L"Tovabb"));
      }
      Settle(main);
      if (closeBox)
        PostMessageW(main, WM_SYSCOMMAND, SC_CLOSE, 0);
      else
        Click(FindNamed(main, L"Kilepes"));
      std::string name = std::string(closeBox ? "close box" : "Exit") + " on page " + std::to_string(page);
      CHECK_EQ((name + " ends with 0").c_str(), installer.ExitCode(), 0L);
    }
  }
}

void LibraryCannotBeWritten() {
  Fixture f = Prepare(L"nolib");
  const std::wstring missing = f.temp + L"does-not-exist\\";
  Process installer(f.installer, f.dir, {L"TEMP=" + missing, L"TMP=" + missing});
  MessageBoxSeen box = WaitForMessageBox(installer.Id());
  CHECK_EQ("library failure text", Utf8(box.text), std::string("Nem talalom az pkr.dll - t."));
  CHECK_EQ("library failure caption", Utf8(box.caption), std::string("Morvik - Hiba ..."));
  CHECK("the box has no owner", box.window && !GetWindow(box.window, GW_OWNER));
  HWND main = TopWindow(installer.Id(), L"TMain");
  CHECK("the main window is never shown", !main || !IsWindowVisible(main));
  if (box.window) DismissMessageBox(box);
  CHECK_EQ("library failure ends with 1", installer.ExitCode(), 1L);
  CHECK("the decoy beside the installer stays unused", FileExists(f.dir + L"pkr.dll"));
}

bool LoadedFrom(const Process& installer, const std::wstring& path) {
  for (const std::wstring& m : LoadedModules(installer.Handle()))
    if (Lower(FullPath(m)) == Lower(FullPath(path))) return true;
  return false;
}

// Where the library goes: the system's temporary folder, else the folder
// "winbootdir" names, else the current folder. Wine gives no temporary path
// when TMP is longer than a path may be.
void TempFolderFallbacks() {
  const std::wstring tooLong = L"C:\\" + std::wstring(300, L'x');
  struct {
    const char* name;
    bool systemTemp, bootDir;
  } cases[] = {
      {"system temp path", true, true},
      {"winbootdir", false, true},
      {"no temp folder at all", false, false},
  };
  for (const auto& c : cases) {
    Fixture f = Prepare(L"tempdir-" + std::to_wstring(&c - cases));
    const std::wstring current = f.dir + L"current\\", boot = f.dir + L"boot\\";
    for (const std::wstring& d : {current, boot}) {
      CreateDirectoryW(d.c_str(), nullptr);
      DeleteFileW((d + L"pkr.dll").c_str());
      DeleteFileW((d + L"temp.ace").c_str());
    }
    const std::wstring temp = c.systemTemp ? f.temp : tooLong;
    // Without its backslash, which the installer adds.
    const std::wstring bootVar = L"winbootdir=" + (c.bootDir ? boot.substr(0, boot.size() - 1) : L"");
    Process installer(f.installer, current, {L"TEMP=" + temp, L"TMP=" + temp, bootVar});
    HWND main = WaitForTopWindow(installer.Id(), L"TMain", true);
    const std::string what = c.name;
    if (!CHECK((what + ": main window appears").c_str(), main != nullptr)) continue;
    const std::wstring expected = c.systemTemp ? f.temp : c.bootDir ? boot : current;
    CHECK((what + ": the library is written and loaded there").c_str(),
          FileExists(expected + L"pkr.dll") && LoadedFrom(installer, expected + L"pkr.dll"));
    if (c.bootDir && c.systemTemp) CHECK((what + ": winbootdir is not used").c_str(), !FileExists(boot + L"pkr.dll"));
    if (!c.systemTemp && !c.bootDir) {
      // The temporary archive is named without a folder too.
      Settle(main);
      Click(FindNamed(main, L"Tovabb"));
      Settle(main);
      UseFixtureFolder(main, f);
      Click(FindNamed(main, L"Tovabb"));
      MessageBoxSeen box = WaitForMessageBox(installer.Id());
      CHECK((what + ": the archive is copied into the current folder").c_str(), FileExists(current + L"temp.ace"));
      if (box.window) DismissMessageBox(box);
    }
    Click(FindNamed(main, L"Kilepes"));
    installer.ExitCode();
  }
}

}  // namespace

int main() {
  WalkThePages();
  KeyboardWalk();
  EndOnEachPage();
  LibraryCannotBeWritten();
  TempFolderFallbacks();
  return check::failures();
}
