// The main window: a three-page wizard (welcome, folder, progress) that only
// moves forward, and the program's start-up around it.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "app/run.h"
#include "extract/unacev2.h"
#include "toolkit/forms.h"

class TMain : public tk::TForm, public InstallView {
 public:
  TMain();

  // Declared in tab order: a window's children take the focus in the order
  // they were created.
  tk::TPanel Panel1;
  tk::TBitBtn Kilepes;
  tk::TBitBtn Tovabb;
  tk::TPanel Panel2;

  tk::TGroupBox UdvGroupBox;
  tk::TLabel Label1, Label9, Label10, Label11, Label13, Label14, Label15;

  tk::TGroupBox DirGroupBox;
  tk::TEdit DirEdit;
  tk::TButton Talloz;
  tk::TCheckBox IkonAsztalraCB;
  tk::TLabel Label2, Label3;

  tk::TGroupBox ProgressGroupBox;
  tk::TLabel Label4;
  tk::TImage ImageDirM, ImageDirP;
  tk::TLabel Label5;
  tk::TImage ImageUnpackM, ImageUnpackP;
  tk::TLabel Label6;
  tk::TImage ImageUnpackMusicM, ImageUnpackMusicP;
  tk::TLabel Label7;
  tk::TImage ImageCreateShotCutM, ImageCreateShotcutP;
  tk::TLabel Label8;
  tk::TLabel FNameLabel, CRCLabel;
  tk::TProgressBar ProgressBar;

  tk::TImage Logo;

  int32_t PageIndex = 0;
  unacev2::Loader Extractor;

  void FormShow();
  void TovabbClick();
  void KilepesClick();
  void TallozClick();

 private:
  void ShowPage(int32_t page);
  // Each step's two marks on the progress page, in the steps' order.
  struct StepMark {
    tk::TImage& pending;
    tk::TImage& done;
  };
  std::array<StepMark, 4> StepMarks();

  // What the installation run shows.
  void MarkDone(Step step) override;
  void SetProgress(int32_t position) override;
  void ShowEntry(const std::string& fileName, const std::string& crcText) override;
  void Refresh() override;
  void ShowError(const std::string& text, const std::string& title) override;

  // What the run last asked the page to show, passed on by Refresh.
  struct Shown {
    std::string fileName, crcText;
    int32_t position = 0;
  } shown_;
  static constexpr ULONGLONG kFrameMs = 16;
  ULONGLONG lastPaint_ = 0;
  bool markChanged_ = false;
};

extern TMain* Main;
