// What pkr tells its user when something fails, and the exit code it ends
// with (tools/common/exit_codes.h): one message and one code per cause.
#pragma once

#include <cstdint>
#include <string>

#include "pkr/tool.h"
#include "tools/common/exit_codes.h"

namespace pkrtool {

using enum pack::Exit;

struct Outcome {
  int exit;
  std::string message;
};

// The message and exit code for a library result with its failure (the
// failure counts only when it stands for that result). `archive` names the
// first volume; `extract_version` is the archive's (0 when not known).
Outcome explain(int32_t result, const pkr::Failure& failure, const std::string& archive, unsigned extract_version);

}  // namespace pkrtool
