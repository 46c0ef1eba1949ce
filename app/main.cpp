// The installer's entry: no arguments are read.
#include "app/lmain.h"
#include "dialogs/dir.h"
#include "extract/unacev2.h"
#include "toolkit/application.h"

// Creates both windows and links them, then runs the message loop; an exception during start-up is
// shown and gives exit code 1.
int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
  using tk::Application;
  try {
    Application.Initialize();
    unacev2::CallbackExceptionHandler = [](std::exception_ptr error) { Application.HandleException(error); };
    Application.CreateForm(Main);
    Application.CreateForm(SelectDir);
    // Must follow both CreateForm calls, since it dereferences Main and SelectDir.
    SelectDir->Attach(Main->DirEdit, *Main);
  } catch (...) {
    Application.HandleException(std::current_exception());
    return 1;
  }
  Application.Run();
  return 0;
}
