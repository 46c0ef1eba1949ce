// A list of folders (a ListBox): the current folder's path from its drive's
// root, one row per level, then the current folder's subfolders in sorted
// order. A double-click or Enter on a row makes that folder current; a single
// click only highlights it.
#pragma once

#include <functional>
#include <array>
#include <string>
#include <vector>

#include "toolkit/controls.h"

namespace tk {

class TDriveBox;

struct DirectoryListDesc {
  const char* name;
  Bounds bounds;
  int itemHeight = 16;
};

class TDirectoryList : public TWinControl {
 public:
  TDirectoryList(TWinControl& parent, const DirectoryListDesc& desc);

  // The current folder as the system reports a current folder: a full path
  // without a trailing backslash, except at a drive's root ("C:\").
  std::string Directory() const;
  // Makes an existing folder current; raises the I/O error of the system when
  // it cannot be read, and then nothing changes.
  void SetDirectory(std::string_view folder);
  // The current folder's drive letter in upper case; 0 for a network path.
  char Drive() const;
  // Moves to the drive's current folder unless the list already shows that drive.
  void SetDrive(char letter);
  // Makes the highlighted row's folder current.
  void OpenSelected();

  // After every change of the current folder, once the rows are refilled.
  std::function<void()> OnChange;
  // When the list receives the input focus.
  std::function<void()> OnEnter;

  bool WantsKey(const MSG& msg) const override;

 protected:
  LRESULT WndProc(UINT msg, WPARAM wParam, LPARAM lParam) override;
  void Command(WORD code) override;
  bool DrawItem(const DRAWITEMSTRUCT& item) override;

 private:
  friend class TDriveBox;
  struct Row {
    std::wstring path;  // the folder the row opens
    int indent;         // in levels
    bool open;          // a level of the current path, drawn as an open folder
  };
  // SetDirectory for a path of any characters, as the system gives names.
  void Open(const std::wstring& folder);
  void Fill(const std::wstring& folder, const std::vector<std::wstring>& subfolders);

  std::wstring current_;
  std::vector<Row> rows_;
  // The last folder shown on each drive, so that coming back to a drive
  // returns there, as a drive's current folder does.
  std::array<std::wstring, 26> driveFolders_;  // by letter, A to Z
  TDriveBox* driveBox_ = nullptr;
};

// The system's form of a folder path: full, without a trailing backslash
// except at a drive's root.
std::wstring CanonicalFolder(const std::wstring& path);
// A drive letter in upper case; anything else unchanged.
wchar_t DriveLetter(wchar_t letter);

}  // namespace tk
