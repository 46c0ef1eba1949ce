// The installation run, started by Next on the progress page: the folder, the
// payload's extraction, the modules' samples, the links, the configuration
// program, and the clean-up. It reads its inputs through RunInputs and shows
// everything through an InstallView, so it runs the same behind the main
// window and behind a check's recorder.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "extract/unacev2.h"

// What the run shows.
class InstallView {
 public:
  // The four steps the progress page marks done, in order.
  enum class Step { Folder, Unpack, Music, Links };

  virtual ~InstallView() = default;
  virtual void MarkDone(Step step) = 0;
  // The progress bar's position.
  virtual void SetProgress(int32_t position) = 0;
  // The file being extracted and its CRC label (empty while it runs).
  virtual void ShowEntry(const std::string& fileName, const std::string& crcText) = 0;
  // The message loop does not run during the run: the window draws what it
  // has been shown when this is called, and lets the system see it answer.
  virtual void Refresh() = 0;
  // A modal error box; the run goes on when it is dismissed.
  virtual void ShowError(const std::string& text, const std::string& title) = 0;
};

struct RunInputs {
  // The folder box's text. Read again at each use: the folder dialog may
  // change it while one of the run's message boxes is up.
  std::function<std::string()> folder;
  bool desktopLink = false;
  // The file the payload archive is appended to, at contract::kPayloadOffset.
  std::basic_string<WCHAR> installerPath;
};

enum class RunOutcome {
  Finished,
  Stopped,  // an error box was shown and the program must end with exit code 1
};

// The library must have been started; the run deletes it at its end.
RunOutcome RunInstallation(const RunInputs& inputs, InstallView& view, unacev2::Loader& extractor);
