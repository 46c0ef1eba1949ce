/*
 * Converts between Windows-1250 bytes and UTF-16, asking for the needed size first and converting
 * second. Lengths are passed explicitly, so the input needs no terminator; empty input returns
 * early because the system calls reject a zero length.
 */
#include "toolkit/text.h"

#include "platform/win32.h"

namespace tk {

namespace {
constexpr UINT kCodePage = 1250;
}

std::wstring Widen(std::string_view cp1250) {
  if (cp1250.empty()) return {};
  int n = MultiByteToWideChar(kCodePage, 0, cp1250.data(), static_cast<int>(cp1250.size()), nullptr, 0);
  std::wstring out(n, L'\0');
  MultiByteToWideChar(kCodePage, 0, cp1250.data(), static_cast<int>(cp1250.size()), out.data(), n);
  return out;
}

std::string Narrow(std::wstring_view text) {
  if (text.empty()) return {};
  int n = WideCharToMultiByte(kCodePage, 0, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
  std::string out(n, '\0');
  WideCharToMultiByte(kCodePage, 0, text.data(), static_cast<int>(text.size()), out.data(), n, nullptr, nullptr);
  return out;
}

}  // namespace tk
