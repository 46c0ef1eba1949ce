#include "app/install_rules.h"

#include <cmath>
#include <limits>

using tk::operator""_1250;

namespace {

constexpr char kErrorTitle[] = "Morvik - Hiba ...";

// The results after which the program cannot go on.
struct FatalResult {
  int32_t code;
  const char* text;
  const char* title;
};
constexpr FatalResult kFatalResults[] = {
    {1, "Nincs eleg memória ..."_1250, kErrorTitle},
    {3, kDamagedInstaller, "Morvik - Hiba ... (EFound)"},
    {4, "Megtelt a lemez, kérlek szabadíts fel helyet, vagy instaláld máshova."_1250, kErrorTitle},
    {5, kDamagedInstaller, "Morvik - Hiba ... (EOpen)"},
    {6, "Olvasási hiba ..."_1250, kErrorTitle},
    {7, "Írási hiba ..."_1250, kErrorTitle},
    {9, kDamagedInstaller, "Morvik - Hiba ... (ECRC)"},
};

}  // namespace

bool FolderFitsBuffers(const std::string& folder) { return folder.size() <= kMaxFolderLength; }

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
  if (code == 0) return {};
  for (const FatalResult& result : kFatalResults)
    if (result.code == code) return {result.text, result.title, true};
  return {"Unknow error ! (" + NumberToText(code) + ")", "Morvik - Installator", false};
}
