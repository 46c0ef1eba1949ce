#include "dialogs/dir.h"

#include "dialogs/dir_form.h"
#include "toolkit/application.h"
#include "toolkit/text.h"

using namespace tk;

TSelectDir* SelectDir = nullptr;

namespace {

constexpr char kEnter = 13;
constexpr char kFallbackFolder[] = "C:\\";
constexpr char kFallbackDrive = 'C';

bool IsExistingFolder(const std::string& path) {
  DWORD attributes = GetFileAttributesW(Widen(path).c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

}  // namespace

HBRUSH TParentColorEdit::ControlColor(HDC dc) {
  SetTextColor(dc, GetSysColor(COLOR_WINDOWTEXT));
  SetBkColor(dc, GetSysColor(COLOR_BTNFACE));
  return GetSysColorBrush(COLOR_BTNFACE);
}

TSelectDir::TSelectDir()
    : TForm(dir_form::Form),
      Panel1(*this, dir_form::Panel1),
      Megsem(Panel1, dir_form::Megsem),
      Rendben(Panel1, dir_form::Rendben),
      DirTree(Panel1, dir_form::DirTree),
      DirEditBox(Panel1, dir_form::DirEditBox),
      DriveCB(Panel1, dir_form::DriveCB) {
  DriveCB.SetDirList(&DirTree);
  // A step of FormShow that fails is reported, and the dialog still opens on
  // what the steps before it reached.
  OnShow = [this] {
    try {
      FormShow();
    } catch (...) {
      Application.HandleException(std::current_exception());
    }
  };
  OnClose = [this] { FormClose(); };
  DirTree.OnChange = [this] { DirTreeChange(); };
  DirTree.OnEnter = [this] { DirTreeEnter(); };
  DirEditBox.OnKeyPress = [this](char& key) { DirEditBoxKeyPress(key); };
  Rendben.OnClick = [this] { RendbenClick(); };
  Megsem.OnClick = [this] { MegsemClick(); };
}

void TSelectDir::Attach(TEdit& folderBox, TForm& owner) {
  folderBox_ = &folderBox;
  owner_ = &owner;
}

// Activates the owner, which puts the focus back on its last control.
void TSelectDir::FocusOwner() {
  if (owner_) SetForegroundWindow(owner_->Handle());
}

void TSelectDir::FormShow() {
  const std::string folder = folderBox_ ? folderBox_->Text() : std::string();
  if (IsExistingFolder(folder)) {
    DirTree.SetDirectory(folder);
    DriveCB.SetDrive(folder[0]);
  } else {
    DirTree.SetDirectory(kFallbackFolder);
    DriveCB.SetDrive(kFallbackDrive);
  }
  DirEditBox.SetText(DirTree.Directory());
}

void TSelectDir::DirTreeChange() { DirEditBox.SetText(DirTree.Directory()); }

void TSelectDir::DirTreeEnter() { DirEditBox.SetText(DirTree.Directory()); }

void TSelectDir::RendbenClick() {
  if (folderBox_) folderBox_->SetText(DirEditBox.Text());
  FocusOwner();
  Hide();
}

// Enter commits like OK; the key goes no further, so the edit box does not
// beep at it.
void TSelectDir::DirEditBoxKeyPress(char& key) {
  if (key != kEnter) return;
  key = 0;
  RendbenClick();
}

void TSelectDir::MegsemClick() {
  FocusOwner();
  Hide();
}

void TSelectDir::FormClose() {
  if (folderBox_) folderBox_->SetText(DirEditBox.Text());
}

LRESULT TSelectDir::WndProc(UINT msg, WPARAM wParam, LPARAM lParam) {
  LRESULT result = TForm::WndProc(msg, wParam, lParam);
  if (msg == WM_SIZE && wParam != SIZE_MINIMIZED) FollowClientSize(LOWORD(lParam), HIWORD(lParam));
  return result;
}

// Maximizing the dialog: the panel fills the client area and the two buttons
// keep their distance to its right and bottom edges.
void TSelectDir::FollowClientSize(int width, int height) {
  const int w = MulDiv(width, 96, Scale(96)), h = MulDiv(height, 96, Scale(96));
  const Bounds& design = dir_form::Panel1.bounds;
  Panel1.SetBounds({0, 0, w, h});
  for (auto [button, desc] : {std::pair{&Rendben, &dir_form::Rendben}, std::pair{&Megsem, &dir_form::Megsem}}) {
    const Bounds& b = desc->bounds;
    button->SetBounds({b.left + w - design.width, b.top + h - design.height, b.width, b.height});
  }
}
