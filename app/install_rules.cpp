#include "app/install_rules.h"

#include <cmath>
#include <limits>

#include "app/messages.h"
#include "pkr/unace.h"

namespace {

using namespace messages;

// The results after which the program cannot go on.
struct FatalResult {
  int32_t code;
  const char* text;
  const char* title;
};
constexpr FatalResult kFatalResults[] = {
    {ace_abi::kErrMemory, kOutOfMemory, kErrorTitle},
    {ace_abi::kErrFound, kDamagedInstaller, kNotFoundTitle},
    {ace_abi::kErrFull, kDiskFull, kErrorTitle},
    {ace_abi::kErrOpen, kDamagedInstaller, kOpenTitle},
    {ace_abi::kErrRead, kReadError, kErrorTitle},
    {ace_abi::kErrWrite, kWriteError, kErrorTitle},
    {ace_abi::kErrCrc, kDamagedInstaller, kCrcTitle},
};

}  // namespace

bool FolderFitsPaths(const std::string& folder) { return folder.size() <= kMaxFolderLength; }

std::string FolderNotWritableText(const std::string& folder) {
  return kFolderNotWritableStart + folder + kFolderNotWritableEnd;
}

std::string NumberToText(int32_t value) { return std::to_string(value); }

int32_t ProgressPosition(int32_t total, int32_t processed) {
  float x = 0;
  if (total >= 1 && processed >= 1) x = static_cast<float>(static_cast<double>(processed) / total * 96);
  // nearbyint rounds halves to the even neighbour under the default mode.
  const float rounded = std::nearbyint(x);
  // A library that reports far more than the total must not overflow the
  // conversion; any such position is past the bar's end anyway.
  constexpr float kTwoTo31 = 2147483648.0f;
  if (rounded >= kTwoTo31) return std::numeric_limits<int32_t>::max();
  return static_cast<int32_t>(rounded) + 1;
}

ResultMessage MessageForResult(int32_t code) {
  if (code == ace_abi::kOk) return {};
  for (const FatalResult& result : kFatalResults)
    if (result.code == code) return {result.text, result.title, true};
  return {kUnknownErrorStart + NumberToText(code) + kUnknownErrorEnd, kResultTitle, false};
}
