// A drive selection box (a drop-down ComboBox) listing the system's drives as
// "c: [LABEL]". Linked to a directory list, choosing a drive moves the list to
// that drive's current folder, and the list moving to another drive selects
// that drive here.
#pragma once

#include "toolkit/controls.h"

namespace tk {

class TDirectoryList;

struct DriveBoxDesc {
  const char* name;
  Bounds bounds;  // the height is the closed box's
  int dropDownRows = 8;
};

class TDriveBox : public TWinControl {
 public:
  TDriveBox(TWinControl& parent, const DriveBoxDesc& desc);

  // The selected drive's letter in upper case; 0 when none is selected.
  char Drive() const;
  // Selects a drive by letter in either case and moves the linked list there.
  // A letter that is no drive's, or a drive without a readable medium, raises
  // an I/O error and changes nothing.
  void SetDrive(char letter);
  void SetDirList(TDirectoryList* list);

 protected:
  LRESULT WndProc(UINT msg, WPARAM wParam, LPARAM lParam) override;
  void Command(WORD code) override;
  bool DrawItem(const DRAWITEMSTRUCT& item) override;
  void ApplyBounds() override;

 private:
  friend class TDirectoryList;
  // Selects the drive's row without moving the list; no row for 0.
  void ShowDrive(char letter);
  void ListDrives();
  int RowOf(char letter) const;

  int dropDownRows_;
  TDirectoryList* dirList_ = nullptr;
};

}  // namespace tk
