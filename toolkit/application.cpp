#include "toolkit/application.h"

#include <commctrl.h>

#include <new>

#include "toolkit/text.h"

namespace tk {

TApplication Application;

void TApplication::Initialize() {
  CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  INITCOMMONCONTROLSEX classes{sizeof classes, ICC_STANDARD_CLASSES | ICC_PROGRESS_CLASS};
  InitCommonControlsEx(&classes);
}

void TApplication::Run() {
  if (mainForm_) {
    try {
      mainForm_->Show();
    } catch (...) {
      HandleException(std::current_exception());
    }
  }
  MSG msg;
  while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
    if (PreTranslate(msg)) continue;
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
  Shutdown();
}

// Keyboard navigation (Tab, access keys) runs as in a dialog, except for keys
// the focused control takes itself; Enter clicks the focused push button.
bool TApplication::PreTranslate(MSG& msg) {
  if (msg.message < WM_KEYFIRST || msg.message > WM_KEYLAST) return false;
  HWND root = GetAncestor(msg.hwnd, GA_ROOT);
  if (!root || !dynamic_cast<TForm*>(TWinControl::FromHandle(root))) return false;
  if (TWinControl* focused = TWinControl::FromHandle(GetFocus()); focused && focused->WantsKey(msg)) return false;
  return IsDialogMessageW(root, &msg);
}

void TApplication::AnswerSentMessages() {
  MSG msg;
  PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE | PM_QS_SENDMESSAGE);
}

void TApplication::Halt(int exitCode) {
  Shutdown();
  ExitProcess(exitCode);
}

void TApplication::Shutdown() {
  if (OnShutdown) OnShutdown();
  CoUninitialize();
}

void TApplication::HandleException(std::exception_ptr error) noexcept {
  try {
    MessageBoxW(nullptr, Widen(ExceptionText(error)).c_str(), Title().c_str(), MB_OK | MB_ICONERROR);
  } catch (...) {
    MessageBoxW(nullptr, L"Out of memory.", L"", MB_OK | MB_ICONERROR);
  }
}

std::wstring TApplication::Title() const {
  std::wstring path(MAX_PATH, L'\0');
  DWORD n;
  while ((n = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()))) == path.size())
    path.resize(path.size() * 2);
  path.resize(n);
  return TitleFromPath(path);
}

std::wstring TitleFromPath(std::wstring_view path) {
  size_t slash = path.find_last_of(L"\\/:");
  std::wstring title(path.substr(slash == path.npos ? 0 : slash + 1));
  title = title.substr(0, title.find(L'.'));
  if (title.size() > 1) CharLowerBuffW(title.data() + 1, static_cast<DWORD>(title.size() - 1));
  return title;
}

std::string ExceptionText(std::exception_ptr error) {
  try {
    std::rethrow_exception(error);
  } catch (const std::bad_alloc&) {
    return WithFullStop("Out of memory");
  } catch (const std::exception& e) {
    return WithFullStop(e.what());
  } catch (...) {
    return WithFullStop("Unknown error");
  }
}

std::string WithFullStop(std::string text) {
  if (!text.empty() && static_cast<unsigned char>(text.back()) > '.') text += '.';
  return text;
}

}  // namespace tk

// Ending on an exception nobody caught needs no report on a console this
// program does not have; leaving out the default one keeps the demangler (and
// a good part of the size budget) out of the executable.
namespace __gnu_cxx {
void __verbose_terminate_handler() { std::abort(); }
}  // namespace __gnu_cxx
