// The application object: COM for the thread, the message loop, and the
// default display of an exception that leaves an event handler.
#pragma once

#include <exception>
#include <string>
#include <string_view>
#include <vector>

#include "toolkit/forms.h"

namespace tk {

class TApplication {
 public:
  // Starts COM on this thread as a single-threaded apartment and registers the
  // common control classes.
  void Initialize();

  // Creates a form; the first one created becomes the main form.
  template <typename Form>
  void CreateForm(Form*& form) {
    form = new Form();
    if (!mainForm_) mainForm_ = form;
  }
  TForm* MainForm() const { return mainForm_; }

  // Shows the main form and runs the loop until it closes; then shuts COM down.
  void Run();
  // Ends the program at once.
  [[noreturn]] void Halt(int exitCode);

  // Runs once as the program ends (Run's end or Halt), while COM is still up:
  // for COM objects that live as long as the program.
  void (*OnShutdown)() = nullptr;

  // For a task that holds the thread without the loop: lets the system see
  // the thread as answering (Windows calls a window hung that has not looked
  // at its queue for five seconds). Only messages other threads send are
  // answered meanwhile, as any look at the queue answers them; posted ones,
  // and so every key and click, stay in the queue for the loop.
  void AnswerSentMessages();

  // Shows the exception's text under the title, with the error icon.
  void HandleException(std::exception_ptr error) noexcept;
  // The executable's file name up to its first full stop, every letter after
  // the first in lower case.
  std::wstring Title() const;

 private:
  bool PreTranslate(MSG& msg);
  void Shutdown();
  TForm* mainForm_ = nullptr;
};

extern TApplication Application;

std::wstring TitleFromPath(std::wstring_view path);
// The text the default display shows: a full stop is added when the last
// character sorts after ".".
std::string ExceptionText(std::exception_ptr error);
std::string WithFullStop(std::string text);

}  // namespace tk
