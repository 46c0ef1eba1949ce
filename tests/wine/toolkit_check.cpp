// The window toolkit in-process: the default exception display (caught at the
// window procedure, its title and full-stop rules), the Windows-1250 texts,
// self-sizing labels and packed bitmaps.
#include <windows.h>

#include <new>
#include <stdexcept>
#include <string>

#include "tests/wine/check.h"
#include "tests/wine/driver.h"
#include "toolkit/application.h"
#include "toolkit/bitmaps.h"
#include "toolkit/controls.h"
#include "toolkit/cp1250.h"
#include "toolkit/forms.h"
#include "toolkit/text.h"

using namespace tk;

namespace {

// Folders are dropped, the name is cut at its first dot, the first letter keeps its case and the
// rest is lowered: "MorvikSetup.exe" gives "Morviksetup", "stub.exe" stays "stub". A dot in a
// folder's name does not count, as "a.b" shows.
void TitleRule() {
  struct {
    const wchar_t* path;
    const wchar_t* title;
  } cases[] = {
      {L"C:\\Games\\MorvikSetup.exe", L"Morviksetup"}, {L"C:\\x\\SETUP.EXE", L"Setup"},
      {L"stub.exe", L"stub"},                         {L"C:\\a.b\\Two.Parts.exe", L"Two"},
      {L"C:\\x\\NODOT", L"Nodot"},
  };
  for (const auto& c : cases)
    CHECK_EQ(("title of " + driver::Utf8(c.path)).c_str(), driver::Utf8(TitleFromPath(c.path)), driver::Utf8(c.title));
}

// The cases fit one comparison: a stop is added when the last byte, taken as unsigned, is above
// '.' in the character set. So '/' and a digit get one, '-', ')' and '!' do not, and the accented
// 0xE9 does only if it is not read as a negative char. An empty text stays empty.
void FullStopRule() {
  struct {
    const char* text;
    const char* shown;
  } cases[] = {
      {"File not found", "File not found."}, {"Done.", "Done."}, {"Stop!", "Stop!"}, {"(x)", "(x)"},
      {"a/", "a/."}, {"", ""}, {"2", "2."}, {"-", "-"}, {"t\xE9", "t\xE9."},
  };
  for (const auto& c : cases)
    CHECK_EQ(("full stop after '" + std::string(c.text) + "'").c_str(), WithFullStop(c.text), std::string(c.shown));
  CHECK_EQ("out of memory text", ExceptionText(std::make_exception_ptr(std::bad_alloc())), std::string("Out of memory."));
}

// The compile-time table must agree with the system's own Windows-1250.
void HungarianLetters() {
  CHECK("accented letters convert as the system's code page 1250 does",
        Widen("ÁÉÍÓÖŐÚÜŰáéíóöőúüű"_1250) == L"ÁÉÍÓÖŐÚÜŰáéíóöőúüű");
  CHECK("and back", Narrow(L"Telepítő ű") == std::string("Telepítő ű"_1250));
}

void PackedBitmaps() {
  // Width 2 and height 1, two bytes each with the low byte first, then a run: a count of 2 and the
  // three bytes of the repeated pixel.
  const uint8_t twoByOne[] = {2, 0, 1, 0, 2, 10, 20, 30};
  HBITMAP good = UnpackBitmap(twoByOne);
  BITMAP info{};
  if (good) GetObjectW(good, sizeof info, &info);
  CHECK("a packed picture unpacks to its size", good && info.bmWidth == 2 && info.bmHeight == 1 && info.bmBitsPixel == 24);
  // A size of 2 by 2 needs four pixels, but the only run gives three.
  const uint8_t shortRun[] = {2, 0, 2, 0, 3, 1, 2, 3};
  CHECK("a packed picture with too few pixels is refused", UnpackBitmap(shortRun) == nullptr);
  const uint8_t noHeader[] = {2, 0};
  CHECK("a packed picture without its size is refused", UnpackBitmap(noHeader) == nullptr);
}

class TTestForm : public TForm {
 public:
  TTestForm()
      : TForm({.windowClass = L"TTestForm", .name = "TestForm", .caption = "Próba"_1250, .clientWidth = 300,
               .clientHeight = 100}),
        Thrower(*this, {"Thrower", {10, 10, 75, 25}, "&Dob"}),
        Right(*this, {"Right", 243, 50, "", {}, Alignment::Right}) {}
  TButton Thrower;
  TLabel Right;
};

void LabelsSizeThemselves(TTestForm& form) {
  // The label's rectangle in the form's client coordinates; the 2 makes both corners convert,
  // since a RECT is passed as two points.
  auto rect = [&] {
    RECT r;
    GetWindowRect(form.Right.Handle(), &r);
    MapWindowPoints(nullptr, form.Handle(), reinterpret_cast<POINT*>(&r), 2);
    return r;
  };
  form.Right.SetText("x");
  RECT small = rect();
  form.Right.SetText("music_1.IT");
  RECT wide = rect();
  // The 243 given to the constructor is the label's right edge before scaling, so it is scaled
  // here to compare with real pixels.
  CHECK_EQ("a right-aligned label keeps its right edge", static_cast<long>(wide.right), static_cast<long>(form.Scale(243)));
  CHECK("and grows to the left", wide.left < small.left && small.right == wide.right);
  CHECK("its text reads back", form.Right.Text() == "music_1.IT");
}

// Written by the watcher thread and read by the main thread only after waiting for that thread.
driver::MessageBoxSeen seen;

// Runs on its own thread because the click in ExceptionDisplay does not return while the message
// box is open. Its 10 second limit is shorter than the 15 seconds the main thread waits for it.
DWORD WINAPI WatchForMessageBox(LPVOID) {
  seen = driver::WaitForMessageBox(GetCurrentProcessId(), 10000);
  if (seen.window) driver::DismissMessageBox(seen);
  return 0;
}

// An exception thrown in a click handler stops at the window procedure and is
// shown under the application's title; the program goes on.
void ExceptionDisplay(TTestForm& form) {
  HANDLE watcher = CreateThread(nullptr, 0, WatchForMessageBox, nullptr, 0, nullptr);
  form.Thrower.OnClick = [] { throw std::runtime_error("File not found"); };
  SendMessageW(form.Thrower.Handle(), BM_CLICK, 0, 0);
  WaitForSingleObject(watcher, 15000);
  CloseHandle(watcher);
  CHECK_EQ("exception text with a full stop", driver::Utf8(seen.text), std::string("File not found."));
  CHECK_EQ("under the application's title", driver::Utf8(seen.caption), driver::Utf8(Application.Title()));
  CHECK_EQ("the title follows the executable's name", driver::Utf8(Application.Title()), std::string("toolkit_check"));
  CHECK("the box has no owner", seen.window && !GetWindow(seen.window, GW_OWNER));
  bool clicked = false;
  form.Thrower.OnClick = [&] { clicked = true; };
  SendMessageW(form.Thrower.Handle(), BM_CLICK, 0, 0);
  CHECK("the form keeps working afterwards", clicked && IsWindow(form.Handle()));
}

}  // namespace

// The text and bitmap checks need no window and come first. No message loop is run: the clicks are
// sent with SendMessageW, which calls the window procedure directly on this thread.
int main() {
  TitleRule();
  FullStopRule();
  HungarianLetters();
  PackedBitmaps();
  Application.Initialize();
  auto* form = new TTestForm();
  form->Show();
  LabelsSizeThemselves(*form);
  ExceptionDisplay(*form);
  return check::failures();
}
