#include "toolkit/drive_box.h"

#include "platform/errors.h"
#include "toolkit/directory_list.h"
#include "toolkit/folder_rows.h"
#include "toolkit/forms.h"

namespace tk {

namespace {

constexpr int kRowHeight = 16;      // 96-DPI pixels
constexpr int kFieldFrame = 6;      // the closed box's frame around its row
constexpr int kGlyphIndent = 2;

// "c:", with the volume label of a fixed or RAM drive: "c: [SYSTEM]". Other
// drives are not asked for theirs, as an empty drive would keep the user waiting.
std::wstring DriveText(wchar_t drive) {
  std::wstring text{static_cast<wchar_t>(drive - L'A' + L'a'), L':'};
  const std::wstring root{drive, L':', L'\\'};
  UINT type = GetDriveTypeW(root.c_str());
  wchar_t label[MAX_PATH + 1] = {};
  if ((type == DRIVE_FIXED || type == DRIVE_RAMDISK) &&
      GetVolumeInformationW(root.c_str(), label, MAX_PATH + 1, nullptr, nullptr, nullptr, nullptr, 0) && *label)
    text += std::wstring(L" [") + label + L"]";
  return text;
}

}  // namespace

TDriveBox::TDriveBox(TWinControl& parent, const DriveBoxDesc& desc)
    : TWinControl(parent, L"ComboBox", desc.name, CBS_DROPDOWNLIST | CBS_OWNERDRAWFIXED | CBS_HASSTRINGS | WS_VSCROLL,
                  0, desc.bounds, ""),
      dropDownRows_(desc.dropDownRows) {
  SendMessageW(handle_, CB_SETITEMHEIGHT, static_cast<WPARAM>(-1), Form().Scale(desc.bounds.height - kFieldFrame));
  SendMessageW(handle_, CB_SETITEMHEIGHT, 0, Form().Scale(kRowHeight));
  ApplyBounds();
  ListDrives();
}

// The window's height is the closed box's plus its drop-down list.
void TDriveBox::ApplyBounds() {
  const TForm& f = Form();
  SetWindowPos(handle_, nullptr, f.Scale(bounds_.left), f.Scale(bounds_.top), f.Scale(bounds_.width),
               f.Scale(bounds_.height + dropDownRows_ * kRowHeight + 2), SWP_NOZORDER | SWP_NOACTIVATE);
}

// Drives come and go (a memory stick, a mapped share): the rows are read
// anew each time the list drops down, keeping the selection.
void TDriveBox::ListDrives() {
  const char selected = Drive();
  SendMessageW(handle_, CB_RESETCONTENT, 0, 0);
  DWORD drives = GetLogicalDrives();
  for (wchar_t drive = L'A'; drive <= L'Z'; ++drive) {
    if (!(drives >> (drive - L'A') & 1)) continue;
    std::wstring text = DriveText(drive);
    LRESULT row = SendMessageW(handle_, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text.c_str()));
    SendMessageW(handle_, CB_SETITEMDATA, row, drive);
  }
  ShowDrive(selected);
}

int TDriveBox::RowOf(char letter) const {
  const wchar_t drive = DriveLetter(static_cast<unsigned char>(letter));
  int rows = static_cast<int>(SendMessageW(handle_, CB_GETCOUNT, 0, 0));
  for (int row = 0; row < rows; ++row)
    if (static_cast<wchar_t>(SendMessageW(handle_, CB_GETITEMDATA, row, 0)) == drive) return row;
  return -1;
}

char TDriveBox::Drive() const {
  LRESULT row = SendMessageW(handle_, CB_GETCURSEL, 0, 0);
  return row < 0 ? 0 : static_cast<char>(SendMessageW(handle_, CB_GETITEMDATA, row, 0));
}

void TDriveBox::ShowDrive(char letter) { SendMessageW(handle_, CB_SETCURSEL, letter ? RowOf(letter) : -1, 0); }

void TDriveBox::SetDrive(char letter) {
  if (RowOf(letter) < 0) throw IoError(ERROR_INVALID_DRIVE);
  if (dirList_)
    dirList_->SetDrive(letter);  // selects the drive here once the list has moved
  else
    ShowDrive(letter);
}

void TDriveBox::SetDirList(TDirectoryList* list) {
  if (dirList_) dirList_->driveBox_ = nullptr;
  dirList_ = list;
  if (!list) return;
  list->driveBox_ = this;
  ShowDrive(list->Drive());
}

// The user's choice moves the list once the drop-down has closed, so that
// browsing the open list with the arrow keys reads no drive. A drive that
// cannot be read puts the box back on the list's drive and reports the error.
void TDriveBox::Command(WORD code) {
  if (code == CBN_DROPDOWN) ListDrives();
  if ((code != CBN_SELCHANGE && code != CBN_CLOSEUP) || SendMessageW(handle_, CB_GETDROPPEDSTATE, 0, 0)) return;
  const char chosen = Drive();
  if (!dirList_ || !chosen || chosen == dirList_->Drive()) return;
  try {
    dirList_->SetDrive(chosen);
  } catch (...) {
    ShowDrive(dirList_->Drive());
    throw;
  }
}

LRESULT TDriveBox::WndProc(UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_CTLCOLORLISTBOX) return reinterpret_cast<LRESULT>(GetSysColorBrush(COLOR_BTNFACE));
  return TWinControl::WndProc(msg, wParam, lParam);
}

bool TDriveBox::DrawItem(const DRAWITEMSTRUCT& item) {
  if (item.itemID == static_cast<UINT>(-1)) {
    FillRect(item.hDC, &item.rcItem, GetSysColorBrush(COLOR_BTNFACE));
    return true;
  }
  std::wstring text(static_cast<size_t>(SendMessageW(handle_, CB_GETLBTEXTLEN, item.itemID, 0)), L'\0');
  SendMessageW(handle_, CB_GETLBTEXT, item.itemID, reinterpret_cast<LPARAM>(text.data()));
  DrawRow(Form(), item, font_, {RowGlyph::Drive, kGlyphIndent, text});
  return true;
}

}  // namespace tk
