/*
 * Shows one folder's path and subfolders in a list box and lets the user move through them. Every
 * move goes through Open, which brings the path to one standard form, checks it and reads its
 * subfolders before Fill replaces anything, so a folder that can't be read leaves the old view in
 * place. Fill then updates the remembered path, the row table and the list box together, and tells
 * the linked drive box and OnChange last. Row numbers in the box and in rows_ must match, since
 * opening and drawing both look rows up by number.
 */
#include "toolkit/directory_list.h"

#include <algorithm>

#include "platform/errors.h"
#include "toolkit/drive_box.h"
#include "toolkit/folder_rows.h"
#include "toolkit/forms.h"
#include "toolkit/text.h"

namespace tk {

namespace {

constexpr int kIndent = 8;  // 96-DPI pixels per level

// Where the root of a full path ends: after "C:\", or after "\\server\share".
size_t RootLength(const std::wstring& path) {
  if (path.size() >= 3 && path[1] == L':') return 3;
  if (path.starts_with(L"\\\\")) {
    // In "\\srv\pub\x" the search from 2 finds the backslash at 5, the next one is at 9, and so
    // the root is the nine characters "\\srv\pub".
    size_t share = path.find(L'\\', 2);
    size_t end = share == path.npos ? path.npos : path.find(L'\\', share + 1);
    return end == path.npos ? path.size() : end;
  }
  return std::min<size_t>(path.size(), 1);
}

std::wstring FullPath(const std::wstring& path) {
  // With no buffer the call returns the size including the terminator, and with one the length
  // without it: 8, then 7 for "C:\Temp". Hence the resize after the second call.
  DWORD n = GetFullPathNameW(path.c_str(), 0, nullptr, nullptr);
  if (!n) RaiseLastIoError();
  std::wstring full(n, L'\0');
  full.resize(GetFullPathNameW(path.c_str(), n, full.data(), nullptr));
  return full;
}

// The subfolders of folder that a user sees (neither hidden nor system),
// sorted as the system sorts names, ignoring case.
std::vector<std::wstring> Subfolders(const std::wstring& folder) {
  std::wstring pattern = folder + (folder.back() == L'\\' ? L"*" : L"\\*");
  WIN32_FIND_DATAW entry;
  HANDLE find = FindFirstFileW(pattern.c_str(), &entry);
  if (find == INVALID_HANDLE_VALUE) {
    // The root of an empty drive has not even "." and ".." entries, so finding nothing there is an
    // empty result and not an error.
    if (GetLastError() == ERROR_FILE_NOT_FOUND || GetLastError() == ERROR_NO_MORE_FILES) return {};
    RaiseLastIoError();
  }
  std::vector<std::wstring> names;
  do {
    std::wstring_view name = entry.cFileName;
    const DWORD hiddenOrSystem = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM;
    if ((entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) && !(entry.dwFileAttributes & hiddenOrSystem) &&
        name != L"." && name != L"..")
      names.emplace_back(name);
  } while (FindNextFileW(find, &entry));
  FindClose(find);
  std::sort(names.begin(), names.end(), [](const std::wstring& a, const std::wstring& b) {
    return CompareStringW(LOCALE_USER_DEFAULT, NORM_IGNORECASE, a.c_str(), -1, b.c_str(), -1) == CSTR_LESS_THAN;
  });
  return names;
}

// The folder a drive was last current in, as the system keeps it per drive;
// its root when there is none.
std::wstring DriveCurrentFolder(wchar_t drive) { return CanonicalFolder(std::wstring{drive, L':'}); }

}  // namespace

wchar_t DriveLetter(wchar_t letter) { return letter >= L'a' && letter <= L'z' ? letter - L'a' + L'A' : letter; }

namespace {

bool DriveExists(wchar_t drive) {
  // Bit 0 stands for A, so C is tested with a shift of 2. The range check comes first to keep the
  // shift between 0 and 25.
  return drive >= L'A' && drive <= L'Z' && (GetLogicalDrives() >> (drive - L'A') & 1);
}

}  // namespace

// "C:\Temp\" becomes "C:\Temp", while "C:\" stays whole because trimming stops at the root's
// length.
std::wstring CanonicalFolder(const std::wstring& path) {
  std::wstring full = FullPath(path);
  while (full.size() > RootLength(full) && (full.back() == L'\\' || full.back() == L'/')) full.pop_back();
  return full;
}

// The style has no LBS_SORT: the box must keep rows in the order Fill adds them, or its indexes
// would no longer match rows_.
TDirectoryList::TDirectoryList(TWinControl& parent, const DirectoryListDesc& desc)
    : TWinControl(parent, L"ListBox", desc.name,
                  LBS_NOTIFY | LBS_OWNERDRAWFIXED | LBS_HASSTRINGS | LBS_NOINTEGRALHEIGHT | WS_VSCROLL | WS_TABSTOP,
                  WS_EX_CLIENTEDGE, desc.bounds, "") {
  SendMessageW(handle_, LB_SETITEMHEIGHT, 0, Form().Scale(desc.itemHeight));
}

// Converted to Windows-1250, so a name with characters outside that code page does not come
// through exactly; current_ keeps the exact one.
std::string TDirectoryList::Directory() const { return Narrow(current_); }

char TDirectoryList::Drive() const {
  return current_.size() >= 2 && current_[1] == L':' ? static_cast<char>(DriveLetter(current_[0])) : 0;
}

void TDirectoryList::SetDirectory(std::string_view folder) { Open(Widen(folder)); }

void TDirectoryList::Open(const std::wstring& folder) {
  std::wstring path = CanonicalFolder(folder);
  DWORD attributes = GetFileAttributesW(path.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) RaiseLastIoError();
  if (!(attributes & FILE_ATTRIBUTE_DIRECTORY)) throw IoError(ERROR_DIRECTORY);
  // The argument is evaluated first: an error while reading the subfolders leaves before Fill has
  // touched any state.
  Fill(path, Subfolders(path));
}

void TDirectoryList::SetDrive(char letter) {
  const wchar_t drive = DriveLetter(static_cast<unsigned char>(letter));
  if (!DriveExists(drive)) throw IoError(ERROR_INVALID_DRIVE);
  if (static_cast<unsigned char>(Drive()) == drive) return;
  // A remembered folder may have been deleted since, or its medium removed, so it is used only if
  // it still answers; otherwise the system's folder for the drive is taken.
  const std::wstring& known = driveFolders_[drive - L'A'];
  Open(!known.empty() && GetFileAttributesW(known.c_str()) != INVALID_FILE_ATTRIBUTES ? known
                                                                                     : DriveCurrentFolder(drive));
}

void TDirectoryList::OpenSelected() {
  LRESULT row = SendMessageW(handle_, LB_GETCURSEL, 0, 0);
  // The row is LB_ERR (-1) when nothing is highlighted. Passing a path out of rows_ works because
  // Open makes its own copy before Fill replaces the rows.
  if (row >= 0 && static_cast<size_t>(row) < rows_.size()) Open(rows_[row].path);
}

// Rows: the root, each level of the path down to the current folder (drawn
// open), then the subfolders one level deeper (drawn closed). The current
// folder's row is the highlighted one.
void TDirectoryList::Fill(const std::wstring& folder, const std::vector<std::wstring>& subfolders) {
  std::vector<Row> rows;
  std::vector<std::wstring> texts;
  const size_t root = RootLength(folder);
  rows.push_back({folder.substr(0, root), 0, true});
  texts.push_back(folder.substr(0, root));
  // For "C:\Users\Ann" the root is 3 long; the loop then adds "C:\Users" at level 1 with the text
  // "Users", and "C:\Users\Ann" at level 2 with the text "Ann". At a bare root it adds nothing.
  for (size_t start = root; start < folder.size();) {
    if (folder[start] == L'\\') ++start;
    size_t end = std::min(folder.find(L'\\', start), folder.size());
    rows.push_back({folder.substr(0, end), static_cast<int>(rows.size()), true});
    texts.push_back(folder.substr(start, end - start));
    start = end;
  }
  const size_t currentRow = rows.size() - 1;
  const std::wstring prefix = folder.back() == L'\\' ? folder : folder + L'\\';
  for (const std::wstring& name : subfolders) {
    rows.push_back({prefix + name, static_cast<int>(currentRow) + 1, false});
    texts.push_back(name);
  }

  // Drive() reads current_, so this comes before the lines that use it, and rows_ must be in place
  // before the box asks for any row to be drawn.
  current_ = folder;
  rows_ = std::move(rows);
  if (Drive() >= 'A' && Drive() <= 'Z') driveFolders_[Drive() - 'A'] = folder;
  SendMessageW(handle_, WM_SETREDRAW, FALSE, 0);
  SendMessageW(handle_, LB_RESETCONTENT, 0, 0);
  for (const std::wstring& text : texts) SendMessageW(handle_, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text.c_str()));
  SendMessageW(handle_, LB_SETCURSEL, currentRow, 0);
  SendMessageW(handle_, WM_SETREDRAW, TRUE, 0);
  // Turning redraw back on does not itself repaint what changed meanwhile.
  InvalidateRect(handle_, nullptr, TRUE);
  // ShowDrive only sets the box's selection, which sends no notification, so the move does not
  // come back here.
  if (driveBox_) driveBox_->ShowDrive(Drive());
  if (OnChange) OnChange();
}

bool TDirectoryList::WantsKey(const MSG& msg) const {
  return msg.message == WM_KEYDOWN && msg.wParam == VK_RETURN;
}

LRESULT TDirectoryList::WndProc(UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case WM_KEYDOWN:
      if (wParam != VK_RETURN) break;
      OpenSelected();
      return 0;
    // The area below the last row gets the same colour DrawRow puts behind the rows; returning 1
    // tells the system the erasing is done.
    case WM_ERASEBKGND: {
      RECT r;
      GetClientRect(handle_, &r);
      FillRect(reinterpret_cast<HDC>(wParam), &r, GetSysColorBrush(COLOR_BTNFACE));
      return 1;
    }
    case WM_SETFOCUS: {
      LRESULT result = TWinControl::WndProc(msg, wParam, lParam);
      if (OnEnter) OnEnter();
      return result;
    }
  }
  return TWinControl::WndProc(msg, wParam, lParam);
}

void TDirectoryList::Command(WORD code) {
  if (code == LBN_DBLCLK) OpenSelected();
}

bool TDirectoryList::DrawItem(const DRAWITEMSTRUCT& item) {
  // An empty list box can ask for item -1, which is the largest unsigned value and so is caught
  // here too.
  if (item.itemID >= rows_.size()) return true;
  const Row& row = rows_[item.itemID];
  std::wstring text(static_cast<size_t>(SendMessageW(handle_, LB_GETTEXTLEN, item.itemID, 0)), L'\0');
  SendMessageW(handle_, LB_GETTEXT, item.itemID, reinterpret_cast<LPARAM>(text.data()));
  // A row at level 2 has its picture at 2 + 2 * 8 = 18 pixels, before scaling.
  DrawRow(Form(), item, font_, {row.open ? RowGlyph::OpenFolder : RowGlyph::ClosedFolder, 2 + row.indent * kIndent,
                                text});
  return true;
}

}  // namespace tk
