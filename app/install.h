// The installation run, started by Next on the progress page, and the
// progress display that the extraction library's notices drive.
#pragma once

#include <cstdint>
#include <string>

void RunInstallation();
void ShowExtractProgress(const std::string& fileName, int kind, int32_t a, int32_t b);
