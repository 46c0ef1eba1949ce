// The folder dialog behind Browse, driven from outside like a user: what it
// opens on, following the list, typing, committing with OK, Enter or the
// close box, cancelling, the drive box, keyboard and focus. A screenshot of
// the dialog goes to <out root>/screenshots.
#include <windows.h>

#include <cstdlib>
#include <cstring>
#include <cwctype>
#include <string>
#include <utility>
#include <vector>

#include "tests/wine/check.h"
#include "tests/wine/driver.h"

using namespace driver;

namespace {

const std::wstring kTree = L"C:\\mvk-dialog";
const std::wstring kGames = kTree + L"\\Games";

// C:\mvk-dialog\Games with three subfolders given out of order, a hidden one
// that must not show, and a file beside them.
void MakeTree() {
  for (const std::wstring& d : {kTree, kGames, kGames + L"\\Gamma", kGames + L"\\Alpha", kGames + L"\\beta",
                                kGames + L"\\.rejtett"})
    CreateDirectoryW(d.c_str(), nullptr);
  SetFileAttributesW((kGames + L"\\.rejtett").c_str(), FILE_ATTRIBUTE_HIDDEN);
  HANDLE file = CreateFileW((kGames + L"\\notes.txt").c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  CloseHandle(file);
}

std::wstring Lower(std::wstring s) {
  CharLowerBuffW(s.data(), static_cast<DWORD>(s.size()));
  return s;
}

std::string Join(const std::vector<std::wstring>& rows) {
  std::string all;
  for (const auto& r : rows) all += (all.empty() ? "" : "|") + Utf8(r);
  return all;
}

// One running installer on its folder page, with the dialog's controls.
class Session {
 public:
  Session()
      : dir_(OwnFolder() + L"dialog-run\\"),
        temp_(OwnFolder() + L"dialog-run-temp\\"),
        process_(Prepare(), dir_, {L"TEMP=" + temp_, L"TMP=" + temp_}) {
    main = WaitForTopWindow(process_.Id(), L"TMain", true);
    if (!main) return;
    Settle(main);
    Click(FindNamed(main, L"Tovabb"));
    Settle(main);
  }

  bool Started() const { return main != nullptr; }
  const std::wstring& Folder() const { return dir_; }
  const Process& Installer() const { return process_; }

  std::wstring DirEdit() const { return Text(FindNamed(main, L"DirEdit")); }
  void SetDirEdit(const std::wstring& text) {
    SendMessageW(FindNamed(main, L"DirEdit"), WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text.c_str()));
  }

  // Presses Browse and waits for the dialog.
  HWND Browse() {
    Click(FindNamed(main, L"Talloz"));
    Settle(main);
    dialog = WaitForTopWindow(process_.Id(), L"TSelectDir", true, 5000);
    if (dialog) Settle(dialog);
    return dialog;
  }
  bool DialogShown() const { return dialog && IsWindowVisible(dialog); }

  HWND Control(const wchar_t* name) const { return FindNamed(dialog, name); }
  std::wstring EditBox() const { return Text(Control(L"DirEditBox")); }
  std::wstring FocusName() const { return ControlName(Focus(dialog)); }

  std::vector<std::wstring> Rows() const {
    HWND list = Control(L"DirTree");
    std::vector<std::wstring> rows;
    int count = static_cast<int>(SendMessageW(list, LB_GETCOUNT, 0, 0));
    for (int i = 0; i < count; ++i) {
      wchar_t text[MAX_PATH] = {};
      SendMessageW(list, LB_GETTEXT, i, reinterpret_cast<LPARAM>(text));
      rows.push_back(text);
    }
    return rows;
  }
  int Highlighted() const { return static_cast<int>(SendMessageW(Control(L"DirTree"), LB_GETCURSEL, 0, 0)); }
  std::wstring DriveText() const { return Text(Control(L"DriveCB")); }

  void ClickRow(int row, bool twice) {
    HWND list = Control(L"DirTree");
    RECT r{};
    SendMessageW(list, LB_GETITEMRECT, row, reinterpret_cast<LPARAM>(&r));
    LPARAM at = MAKELPARAM(r.left + 40, (r.top + r.bottom) / 2);
    PostMessageW(list, WM_LBUTTONDOWN, MK_LBUTTON, at);
    PostMessageW(list, WM_LBUTTONUP, 0, at);
    if (twice) {
      PostMessageW(list, WM_LBUTTONDBLCLK, MK_LBUTTON, at);
      PostMessageW(list, WM_LBUTTONUP, 0, at);
    }
    Settle(dialog);
  }

  // Clicks into the edit box and types text there, one character at a time.
  void Type(const std::wstring& text) {
    HWND edit = Control(L"DirEditBox");
    PostMessageW(edit, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(4, 4));
    PostMessageW(edit, WM_LBUTTONUP, 0, MAKELPARAM(4, 4));
    Settle(dialog);
    PostMessageW(edit, EM_SETSEL, 0, -1);
    for (wchar_t c : text) PostMessageW(edit, WM_CHAR, c, 1);
    // The characters are taken one by one; on a slow machine (the 32-bit
    // guest's emulation) that outlasts a settling pause.
    WaitUntil([&] { return Text(edit) == text; }, 5000);
    Settle(dialog);
  }

  void Key(UINT key) {
    PressKey(Focus(dialog), key);
    Settle(dialog);
  }

  // Chooses a drive in the drive box as a user does: the row is selected and
  // the box tells its parent.
  void ChooseDrive(wchar_t letter) {
    HWND box = Control(L"DriveCB");
    int count = static_cast<int>(SendMessageW(box, CB_GETCOUNT, 0, 0));
    for (int i = 0; i < count; ++i) {
      wchar_t text[MAX_PATH] = {};
      SendMessageW(box, CB_GETLBTEXT, i, reinterpret_cast<LPARAM>(text));
      if (towlower(text[0]) != towlower(letter)) continue;
      SendMessageW(box, CB_SETCURSEL, i, 0);
      PostMessageW(GetParent(box), WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(box), CBN_SELCHANGE),
                   reinterpret_cast<LPARAM>(box));
      break;
    }
    Settle(dialog);
  }

  HWND main = nullptr;
  HWND dialog = nullptr;

 private:
  std::wstring Prepare() {
    for (const std::wstring& d : {dir_, temp_}) CreateDirectoryW(d.c_str(), nullptr);
    std::wstring installer = dir_ + L"stub.exe";
    CopyFileW((OwnFolder() + L"..\\stub.exe").c_str(), installer.c_str(), FALSE);
    return installer;
  }

  std::wstring dir_, temp_;
  Process process_;
};


// The image an icon group resource names first: its width and bits per pixel
// as its own header gives them (0, 0 when there is none).
std::pair<int, int> IconImage(HMODULE image, int group) {
  HRSRC found = FindResourceW(image, MAKEINTRESOURCEW(group), MAKEINTRESOURCEW(14));
  if (!found) return {0, 0};
  // GRPICONDIR: reserved, type, count; then 14-byte entries ending in the image's id.
  const BYTE* dir = static_cast<const BYTE*>(LockResource(LoadResource(image, found)));
  WORD id = *reinterpret_cast<const WORD*>(dir + 6 + 12);
  HRSRC picture = FindResourceW(image, MAKEINTRESOURCEW(id), MAKEINTRESOURCEW(3));
  if (!picture) return {0, 0};
  auto header = static_cast<const BITMAPINFOHEADER*>(LockResource(LoadResource(image, picture)));
  return {header->biWidth, header->biBitCount};
}

// The dialog's icon is one 64 x 64 image of 256 colours, and the main
// window's keeps its own.
void CheckIcon(const Session& s) {
  HMODULE image = LoadLibraryExW((s.Folder() + L"stub.exe").c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
  if (!CHECK("the installer's resources can be read", image != nullptr)) return;
  HRSRC group = FindResourceW(image, MAKEINTRESOURCEW(2), MAKEINTRESOURCEW(14));
  const BYTE* dir = group ? static_cast<const BYTE*>(LockResource(LoadResource(image, group))) : nullptr;
  CHECK("dialog icon is one image", dir && dir[4] == 1 && dir[5] == 0);
  auto [width, bits] = IconImage(image, 2);
  CHECK_EQ("dialog icon is 64 x 64 with 256 colours", std::to_string(width) + "/" + std::to_string(bits),
           std::string("64/8"));
  CHECK_EQ("the main window's icon is still its own", IconImage(image, 1).first, 32);
  FreeLibrary(image);
}

// A length of the dialog's design at 96 DPI as laid out at the window's DPI:
// exact where it scales to whole pixels, else within one, as a half may go
// either way. A length left between scaled ones (a margin beside a control
// placed from the other edge) may be one off at any DPI but 96.
bool ScaledLength(HWND window, long got, int design, bool between = false) {
  const int dpi = static_cast<int>(WindowDpi(window));
  const bool inexact = design * dpi % 96 != 0 || (between && dpi != 96);
  return std::abs(got - MulDiv(design, dpi, 96)) <= (inexact ? 1 : 0);
}

std::string Size(const RECT& r) { return std::to_string(r.right - r.left) + "x" + std::to_string(r.bottom - r.top); }

void FirstShowing(Session& s) {
  s.SetDirEdit(kGames);
  if (!CHECK("Browse shows the dialog", s.Browse() != nullptr)) return;
  CHECK_EQ("caption", Utf8(Text(s.dialog)), Utf8(L"Morvik - Kérlek válassz könyvtárat ..."));
  if (const char* expected = std::getenv("MORVIK_EXPECT_DPI"))
    CHECK_EQ("the screen's DPI setting is in use", static_cast<long>(WindowDpi(s.dialog)), std::atol(expected));
  RECT client, window, ok;
  GetClientRect(s.dialog, &client);
  GetWindowRect(s.dialog, &window);
  GetWindowRect(s.Control(L"Rendben"), &ok);
  CHECK(("client size 472x271, scaled (" + Size(client) + ")").c_str(),
        ScaledLength(s.dialog, client.right, 472) && ScaledLength(s.dialog, client.bottom, 271));
  CHECK(("controls scale too (OK is " + Size(ok) + ")").c_str(), ScaledLength(s.dialog, ok.right - ok.left, 75));
  LONG style = GetWindowLongW(s.dialog, GWL_STYLE);
  CHECK("fixed border with system menu, minimize and maximize boxes",
        (style & WS_SYSMENU) && (style & WS_MINIMIZEBOX) && (style & WS_MAXIMIZEBOX) && !(style & WS_THICKFRAME));
  CHECK("first showing is centred", std::abs((window.left + window.right) / 2 - GetSystemMetrics(SM_CXSCREEN) / 2) <= 1 &&
                                        std::abs((window.top + window.bottom) / 2 - GetSystemMetrics(SM_CYSCREEN) / 2) <= 1);
  CheckIcon(s);

  CHECK_EQ("an existing folder opens there", Utf8(s.EditBox()), Utf8(kGames));
  CHECK_EQ("path levels, then the visible subfolders sorted", Join(s.Rows()),
           std::string("C:\\|mvk-dialog|Games|Alpha|beta|Gamma"));
  CHECK_EQ("the current folder's row is highlighted", s.Highlighted(), 2);
  CHECK_EQ("the drive box shows its drive", Utf8(s.DriveText()).substr(0, 2), std::string("c:"));
  CHECK_EQ("focus starts on Megsem", Utf8(s.FocusName()), std::string("Megsem"));
  CHECK("the main window stays usable", IsWindowEnabled(s.main));
  CHECK_EQ("buttons carry their captions", Utf8(Text(s.Control(L"Rendben")) + L"/" + Text(s.Control(L"Megsem"))),
           std::string("&Rendben/&Megsem"));
  KeepScreenshot(s.dialog, "dialog");

  std::string order;
  for (int i = 0; i < 4; ++i) {
    s.Key(VK_TAB);
    order += Utf8(s.FocusName()) + " ";
  }
  CHECK_EQ("Tab order skips the drive box", order, std::string("Rendben DirTree DirEditBox Megsem "));
  s.Key(VK_ESCAPE);
  CHECK("Esc does nothing", s.DialogShown() && s.DirEdit() == kGames);
}

void FollowingTheList(Session& s) {
  s.ClickRow(5, false);
  CHECK_EQ("a single click only highlights", s.Highlighted(), 5);
  CHECK("a single click leaves the folder and the edit box",
        s.EditBox() == kGames && s.Rows().size() == 6);
  s.ClickRow(4, true);
  CHECK_EQ("a double-click opens the subfolder", Join(s.Rows()), std::string("C:\\|mvk-dialog|Games|beta"));
  CHECK_EQ("the edit box follows at once", Utf8(s.EditBox()), Utf8(kGames + L"\\beta"));
  s.ClickRow(1, true);
  CHECK_EQ("a double-click on a level goes up", Utf8(s.EditBox()), Utf8(kTree));
  s.ClickRow(2, false);
  s.Key(VK_RETURN);
  CHECK_EQ("Enter in the list opens the highlighted folder", Utf8(s.EditBox()), Utf8(kGames));
}

void Typing(Session& s) {
  const std::wstring typed = L"E:\\Új mappa ";
  s.Type(typed);
  CHECK_EQ("typing changes only the edit box", Utf8(s.EditBox() + L"|" + s.DirEdit()), Utf8(typed + L"|" + kGames));
  s.ClickRow(0, false);
  CHECK_EQ("clicking into the list replaces the typed text", Utf8(s.EditBox()), Utf8(kGames));

  s.Type(typed);
  s.Browse();
  CHECK("Browse again keeps the dialog open", s.DialogShown());
  CHECK_EQ("Browse again keeps the typed text", Utf8(s.EditBox()), Utf8(typed));
  // Moved by the user, the dialog comes back where it was hidden.
  SetWindowPos(s.dialog, nullptr, 40, 30, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
  s.Key(VK_RETURN);
  CHECK_EQ("Enter commits the text exactly as typed", Utf8(s.DirEdit()), Utf8(typed));
  CHECK("Enter hides the dialog", !s.DialogShown());
  CHECK("the main window is active again", GetForegroundWindow() == s.main);

  s.Browse();
  RECT window;
  GetWindowRect(s.dialog, &window);
  CHECK("shown again where it was", window.left == 40 && window.top == 30);
  CHECK_EQ("a folder that does not exist opens on C:\\", Utf8(s.EditBox()), std::string("C:\\"));
  CHECK_EQ("... with drive C", Utf8(s.DriveText()).substr(0, 2), std::string("c:"));
  CHECK_EQ("the focus is where it was last", Utf8(s.FocusName()), std::string("DirEditBox"));
}

void CancelAndClose(Session& s) {
  const std::wstring before = s.DirEdit();
  s.Type(L"C:\\elvetve");
  Click(s.Control(L"Megsem"));
  Settle(s.dialog);
  CHECK("Megsem hides the dialog", WaitUntil([&] { return !s.DialogShown(); }, 5000));
  CHECK_EQ("Megsem leaves the folder box", Utf8(s.DirEdit()), Utf8(before));

  s.SetDirEdit(kGames + L"\\");
  s.Browse();
  CHECK_EQ("a trailing backslash is not shown", Utf8(s.EditBox()), Utf8(kGames));
  s.Type(L"D:\\bezárva");
  PostMessageW(s.dialog, WM_SYSCOMMAND, SC_CLOSE, 0);
  Settle(s.main);
  CHECK("the close box hides the dialog", WaitUntil([&] { return !s.DialogShown(); }, 5000));
  CHECK_EQ("the close box commits the text", Utf8(s.DirEdit()), Utf8(L"D:\\bezárva"));

  // The edit box differs from the folder box, so that only a commit passes.
  s.SetDirEdit(kGames);
  s.Browse();
  s.Type(kGames + L"\\Alpha");
  PressAltKey(Focus(s.dialog), L'r');
  Settle(s.main);
  CHECK("Alt+R hides the dialog", !s.DialogShown());
  CHECK_EQ("Alt+R commits the edit box like OK", Utf8(s.DirEdit()), Utf8(kGames + L"\\Alpha"));
}

void OpeningOnC(Session& s) {
  struct {
    const char* name;
    std::wstring dirEdit;
  } cases[] = {
      {"the default folder, not yet there", L"C:\\Program Files\\Morvik"},
      {"an empty folder box", L""},
      {"a file", kGames + L"\\notes.txt"},
  };
  for (const auto& c : cases) {
    s.SetDirEdit(c.dirEdit);
    s.Browse();
    CHECK_EQ((std::string(c.name) + " opens on C:\\").c_str(), Utf8(s.EditBox() + L" " + s.DriveText().substr(0, 2)),
             std::string("C:\\ c:"));
    Click(s.Control(L"Megsem"));
    Settle(s.main);
  }
}

void AnotherDrive(Session& s) {
  s.SetDirEdit(kGames);
  s.Browse();
  s.ChooseDrive(L'z');
  // The installer runs in its own folder, Z:'s current folder.
  std::wstring folder = s.Folder().substr(0, s.Folder().size() - 1);
  CHECK_EQ("drive Z moves the list to its current folder", Utf8(Lower(s.EditBox())), Utf8(Lower(folder)));
  CHECK_EQ("the list starts at Z's root", Utf8(s.Rows().empty() ? L"" : s.Rows()[0]), std::string("Z:\\"));
  CHECK_EQ("the drive box shows Z", Utf8(s.DriveText()).substr(0, 2), std::string("z:"));
  s.ChooseDrive(L'c');
  CHECK_EQ("back on C the list returns where it was", Utf8(s.EditBox()), Utf8(kGames));
}

void Maximizing(Session& s) {
  PostMessageW(s.dialog, WM_SYSCOMMAND, SC_MAXIMIZE, 0);
  Settle(s.dialog);
  RECT client, button;
  GetClientRect(s.dialog, &client);
  GetWindowRect(s.Control(L"Megsem"), &button);
  MapWindowPoints(nullptr, s.dialog, reinterpret_cast<POINT*>(&button), 2);
  const long right = client.right - button.right, bottom = client.bottom - button.bottom;
  CHECK(("maximized, Megsem keeps its place at the right and bottom edges (" + std::to_string(right) + ", " +
         std::to_string(bottom) + " from them)").c_str(),
        client.right > MulDiv(472, WindowDpi(s.dialog), 96) && ScaledLength(s.dialog, right, 8, true) &&
            ScaledLength(s.dialog, bottom, 7, true));
  PostMessageW(s.dialog, WM_SYSCOMMAND, SC_RESTORE, 0);
  Settle(s.dialog);
  GetClientRect(s.dialog, &client);
  CHECK("restored to its size", ScaledLength(s.dialog, client.right, 472) && ScaledLength(s.dialog, client.bottom, 271));
  Click(s.Control(L"Megsem"));
  Settle(s.main);
}

// A folder that exists but does not begin with a drive letter (the root of the
// installer's drive, Z:, has a tmp folder): the list goes there, the drive
// step that follows reports that '\\' is no drive, and the dialog still opens
// on the folder.
void NoDriveLetter(Session& s) {
  s.SetDirEdit(L"\\tmp");
  Click(FindNamed(s.main, L"Talloz"));
  MessageBoxSeen box = WaitForMessageBox(s.Installer().Id(), 5000);
  CHECK_EQ("a first character that is no drive is reported", Utf8(box.text), std::string("I/O error 15."));
  CHECK_EQ("... under the application's title", Utf8(box.caption), std::string("stub"));
  if (box.window) DismissMessageBox(box);
  s.dialog = WaitForTopWindow(s.Installer().Id(), L"TSelectDir", true, 5000);
  if (!CHECK("the dialog opens all the same", s.dialog != nullptr)) return;
  Settle(s.dialog);
  CHECK_EQ("... on the folder", Utf8(s.EditBox()), std::string("Z:\\tmp"));
  Click(s.Control(L"Megsem"));
  Settle(s.main);
}

// show DONEFILE: opens the dialog and keeps it open until DONEFILE exists, so
// that a screenshot of the whole display can be taken from outside.
int HoldOpen(const std::wstring& doneFile) {
  Session s;
  s.SetDirEdit(kGames);
  CHECK("the dialog is open for the screenshot", s.Started() && s.Browse());
  std::printf("SHOWN\n");
  std::fflush(stdout);
  WaitUntil([&] { return FileExists(doneFile); }, 60000);
  Click(FindNamed(s.main, L"Kilepes"));
  return check::failures();
}

// unreadable LETTER: chooses a drive whose root cannot be read; the user is
// told, and the list, the edit box and the drive box stay where they were.
int UnreadableDrive(wchar_t letter) {
  Session s;
  s.SetDirEdit(kGames);
  if (!CHECK("the dialog opens", s.Started() && s.Browse())) return check::failures();
  s.ChooseDrive(letter);
  MessageBoxSeen box = WaitForMessageBox(s.Installer().Id(), 5000);
  CHECK("an unreadable drive is reported", box.window && !box.text.empty());
  if (box.window) DismissMessageBox(box);
  Settle(s.dialog);
  CHECK_EQ("the list stays on its folder", Utf8(s.EditBox() + L" " + s.DriveText().substr(0, 2)),
           Utf8(kGames + L" c:"));
  CHECK("the dialog stays open", s.DialogShown());
  Click(FindNamed(s.main, L"Kilepes"));
  return check::failures();
}

}  // namespace

int main(int argc, char** argv) {
  MakeTree();
  const std::string mode = argc == 3 ? argv[1] : "";
  if (mode == "show") return HoldOpen(std::wstring(argv[2], argv[2] + std::strlen(argv[2])));
  if (mode == "unreadable") return UnreadableDrive(static_cast<wchar_t>(argv[2][0]));
  Session s;
  if (!CHECK("installer starts on its folder page", s.Started())) return check::failures();
  FirstShowing(s);
  if (!s.dialog) return check::failures();
  FollowingTheList(s);
  Typing(s);
  CancelAndClose(s);
  OpeningOnC(s);
  AnotherDrive(s);
  Maximizing(s);
  NoDriveLetter(s);
  Click(FindNamed(s.main, L"Kilepes"));
  CHECK_EQ("Exit ends the installer with 0", s.Installer().ExitCode(), 0L);
  return check::failures();
}
