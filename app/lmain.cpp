#include "app/lmain.h"

#include <algorithm>
#include <array>
#include <utility>

#include "app/messages.h"
#include "dialogs/dir.h"
#include "links/shortcut.h"
#include "resources/main_form.h"
#include "toolkit/application.h"
#include "toolkit/cp1250.h"
#include "toolkit/text.h"

using namespace tk;

// The constructor leaves this null, so it must be assigned before other code reaches the form
// through it.
TMain* Main = nullptr;

namespace {

constexpr char kDefaultFolder[] = "C:\\Program Files\\Morvik";
// Pages count from 0; ShowPage uses the same numbers.
constexpr int32_t kLastPage = 2;

std::wstring OwnPath() {
  std::wstring path(UNICODE_STRING_MAX_CHARS, L'\0');
  // The call returns the count of characters without the terminating zero, so the resize trims the
  // buffer to the path itself. A failed call returns 0 and leaves an empty string.
  path.resize(GetModuleFileNameW(nullptr, path.data(), UNICODE_STRING_MAX_CHARS));
  return path;
}

// Through the wide API, so that the Windows-1250 texts read right whatever
// the system's code page.
void ShowErrorBox(const std::string& text, const std::string& title) {
  MessageBoxW(nullptr, Widen(text).c_str(), Widen(title).c_str(), MB_OK | MB_ICONERROR);
}

}  // namespace

// Each control takes its parent by reference. C++ builds members in the order the class declares
// them, whatever the order of this list, so a new control must be declared after its parent.
TMain::TMain()
    : TForm(main_form::Form),
      Panel1(*this, main_form::Panel1),
      Kilepes(Panel1, main_form::Kilepes),
      Tovabb(Panel1, main_form::Tovabb),
      Panel2(Panel1, main_form::Panel2),
      UdvGroupBox(Panel1, main_form::UdvGroupBox),
      Label1(UdvGroupBox, main_form::Label1),
      Label9(UdvGroupBox, main_form::Label9),
      Label10(UdvGroupBox, main_form::Label10),
      Label11(UdvGroupBox, main_form::Label11),
      Label13(UdvGroupBox, main_form::Label13),
      Label14(UdvGroupBox, main_form::Label14),
      Label15(UdvGroupBox, main_form::Label15),
      DirGroupBox(Panel1, main_form::DirGroupBox),
      DirEdit(DirGroupBox, main_form::DirEdit),
      Talloz(DirGroupBox, main_form::Talloz),
      IkonAsztalraCB(DirGroupBox, main_form::IkonAsztalraCB),
      Label2(DirGroupBox, main_form::Label2),
      Label3(DirGroupBox, main_form::Label3),
      ProgressGroupBox(Panel1, main_form::ProgressGroupBox),
      Label4(ProgressGroupBox, main_form::Label4),
      ImageDirM(ProgressGroupBox, main_form::ImageDirM),
      ImageDirP(ProgressGroupBox, main_form::ImageDirP),
      Label5(ProgressGroupBox, main_form::Label5),
      ImageUnpackM(ProgressGroupBox, main_form::ImageUnpackM),
      ImageUnpackP(ProgressGroupBox, main_form::ImageUnpackP),
      Label6(ProgressGroupBox, main_form::Label6),
      ImageUnpackMusicM(ProgressGroupBox, main_form::ImageUnpackMusicM),
      ImageUnpackMusicP(ProgressGroupBox, main_form::ImageUnpackMusicP),
      Label7(ProgressGroupBox, main_form::Label7),
      ImageCreateShotCutM(ProgressGroupBox, main_form::ImageCreateShotCutM),
      ImageCreateShotcutP(ProgressGroupBox, main_form::ImageCreateShotcutP),
      Label8(ProgressGroupBox, main_form::Label8),
      FNameLabel(ProgressGroupBox, main_form::FNameLabel),
      CRCLabel(ProgressGroupBox, main_form::CRCLabel),
      ProgressBar(ProgressGroupBox, main_form::ProgressBar),
      Logo(Panel1, main_form::Logo) {
  // The handlers capture this, so the form must stay at its address for as long as its controls
  // can raise events.
  OnShow = [this] { FormShow(); };
  Tovabb.OnClick = [this] { TovabbClick(); };
  Kilepes.OnClick = [this] { KilepesClick(); };
  Talloz.OnClick = [this] { TallozClick(); };
}

void TMain::FormShow() {
  PageIndex = 0;
  UdvGroupBox.SetVisible(true);
  DirGroupBox.SetVisible(false);
  ProgressGroupBox.SetVisible(false);
  // All three pages share one rectangle, so changing visibility alone is enough to switch between
  // them.
  for (TGroupBox* page : {&UdvGroupBox, &DirGroupBox, &ProgressGroupBox}) page->SetBounds(main_form::kPage);

  int step = 0;
  // The tops are taken in the order of StepMarks, so both lists must keep the same order. Both
  // images of a step get the same bounds, which lets the done mark replace the pending one in
  // place.
  for (const StepMark& mark : StepMarks()) {
    const Bounds bounds{main_form::kMarkLeft, main_form::kMarkTops[step++], 16, 16};
    mark.pending.SetVisible(true);
    mark.pending.SetBounds(bounds);
    mark.done.SetVisible(false);
    mark.done.SetBounds(bounds);
  }

  // The library has to be running before the last page hands it to the installation; without it
  // the program ends here with exit code 1.
  if (Extractor.StartExtractor() != unacev2::StartResult::Started) {
    ShowErrorBox(messages::kLibraryMissing, messages::kErrorTitle);
    Application.Halt(1);
  }
  DirEdit.SetText(kDefaultFolder);
  FNameLabel.SetText("");
  CRCLabel.SetText("");
}

void TMain::ShowPage(int32_t page) {
  // Exactly one page shows for 0 to 2; any other number would hide them all.
  UdvGroupBox.SetVisible(page == 0);
  DirGroupBox.SetVisible(page == 1);
  ProgressGroupBox.SetVisible(page == 2);
}

void TMain::TovabbClick() {
  PageIndex = std::min(PageIndex + 1, kLastPage);
  // The index stays at 2 once there, so another click would start the installation again if the
  // button were still enabled.
  if (PageIndex == kLastPage) Tovabb.SetEnabled(false);
  ShowPage(PageIndex);
  if (PageIndex != kLastPage) return;
  // The last link object stays alive after the run; it must be released
  // while COM is still up.
  Application.OnShutdown = ReleaseShortCutState;
  // The folder goes in as a function, so each call reads the edit box as it stands then, while the
  // check box and the program's path are fixed at this moment.
  const RunInputs inputs{[this] { return DirEdit.Text(); }, IkonAsztalraCB.Checked(), OwnPath()};
  if (RunInstallation(inputs, *this, Extractor) == RunOutcome::Stopped) Application.Halt(1);
}

void TMain::KilepesClick() { Application.Halt(0); }

void TMain::TallozClick() { SelectDir->Show(); }

// MarkDone indexes this array with the numeric value of a Step, so the order here must follow that
// enumeration.
std::array<TMain::StepMark, 4> TMain::StepMarks() {
  return {{
      {ImageDirM, ImageDirP},
      {ImageUnpackM, ImageUnpackP},
      {ImageUnpackMusicM, ImageUnpackMusicP},
      {ImageCreateShotCutM, ImageCreateShotcutP},
  }};
}

void TMain::MarkDone(Step step) {
  const StepMark mark = StepMarks()[static_cast<size_t>(step)];
  mark.pending.SetVisible(false);
  mark.done.SetVisible(true);
  markChanged_ = true;
}

void TMain::SetProgress(int32_t position) { shown_.position = position; }

void TMain::ShowEntry(const std::string& fileName, const std::string& crcText) {
  shown_.fileName = fileName;
  shown_.crcText = crcText;
}

// A notice changes a label or the bar at most, and hundreds of them come for a
// big game: what they show is passed to the controls, and painted, once per
// frame of the screen, which cannot show more; a step's mark at once. Only a
// change reaches a control, and only the changed parts are painted: under
// wine a whole repaint took 15 ms.
void TMain::Refresh() {
  const ULONGLONG now = GetTickCount64();
  if (markChanged_ || now - lastPaint_ >= kFrameMs) {
    for (auto [label, text] : {std::pair{&FNameLabel, &shown_.fileName}, std::pair{&CRCLabel, &shown_.crcText}})
      if (label->Text() != *text) label->SetText(*text);
    if (ProgressBar.Position() != shown_.position) ProgressBar.SetPosition(shown_.position);
    PaintChanges();
    markChanged_ = false;
    lastPaint_ = now;
  }
  Application.AnswerSentMessages();
}

// The box comes over the page as the last notice left it.
void TMain::ShowError(const std::string& text, const std::string& title) {
  markChanged_ = true;
  Refresh();
  ShowErrorBox(text, title);
}
