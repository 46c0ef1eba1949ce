// The parts of the installation run that need no window: the progress
// arithmetic, the decimal text of a number, what the run does with each result
// code of the extraction, and how much folder text its buffers take.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>


// The two text buffers handed to the extraction library, terminating zero
// included.
inline constexpr std::size_t kPathBufferSize = 8192;
// Appended to the folder in the folder buffer when the configuration program is
// started, so the folder itself gets what is left of the buffer.
inline constexpr char kSetupProgram[] = "\\setup.exe";
// The run opens its own files through the system's ANSI calls, which take
// paths of MAX_PATH - 1 characters at most; the longest it forms below the
// folder is a module of a theme. A longer folder is refused up front: the
// extraction would succeed and the module repair fail half way.
inline constexpr char kLongestRunPath[] = "\\Themes\\indian\\music_1.it";
inline constexpr std::size_t kMaxFolderLength = 260 - 1 - (sizeof kLongestRunPath - 1);
static_assert(kMaxFolderLength + sizeof kSetupProgram <= kPathBufferSize);

bool FolderFitsPaths(const std::string& folder);

// Created and deleted again in the folder, to learn whether it takes files.
inline constexpr char kWriteProbe[] = "\\morvik-write-check.tmp";
// The box for a folder that takes no file, naming it.
std::string FolderNotWritableText(const std::string& folder);

// Decimal, with a leading minus sign when negative.
std::string NumberToText(int32_t value);

// The bar's position for a progress notice: 1 with nothing done, 97 when
// processed equals total; beyond total it goes on growing (the bar stops at its
// end).
int32_t ProgressPosition(int32_t total, int32_t processed);

// The extraction's answer and what follows it. An empty text shows nothing.
struct ResultMessage {
  std::string text;
  std::string title;
  bool endsProgram = false;  // with exit code 1, once the box is dismissed
};
ResultMessage MessageForResult(int32_t code);
