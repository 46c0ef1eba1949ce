// Unit dir: the folder dialog behind the main window's Browse button. A drive
// box and a folder list over an edit box; OK, Enter in the edit box or the
// close box write the edit box's text into the folder box it was attached to,
// Cancel leaves it. Created hidden at start-up and kept for the whole run.
#pragma once

#include "toolkit/directory_list.h"
#include "toolkit/drive_box.h"
#include "toolkit/forms.h"

// An edit box on the button-face colour of the panel it sits on.
class TParentColorEdit : public tk::TEdit {
 public:
  using TEdit::TEdit;

 protected:
  HBRUSH ControlColor(HDC dc) override;
};

class TSelectDir : public tk::TForm {
 public:
  TSelectDir();

  // The folder box the dialog starts from and commits to, and the window that
  // gets the focus back when the dialog hides.
  void Attach(tk::TEdit& folderBox, tk::TForm& owner);

  // Declared in tab order: a window's children take the focus in the order
  // they were created. The drive box is no Tab stop.
  tk::TPanel Panel1;
  tk::TBitBtn Megsem;
  tk::TBitBtn Rendben;
  tk::TDirectoryList DirTree;
  TParentColorEdit DirEditBox;
  tk::TDriveBox DriveCB;

  void FormShow();
  void FormClose();
  void DirTreeChange();
  void DirTreeEnter();
  void RendbenClick();
  void DirEditBoxKeyPress(char& key);
  void MegsemClick();

 protected:
  LRESULT WndProc(UINT msg, WPARAM wParam, LPARAM lParam) override;

 private:
  void FollowClientSize(int width, int height);
  void FocusOwner();

  tk::TEdit* folderBox_ = nullptr;
  tk::TForm* owner_ = nullptr;
};

extern TSelectDir* SelectDir;
