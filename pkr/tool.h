// What the library offers the tools built on it beyond its entry points,
// whose result codes and notices stay as they are: the finer cause of a
// failure (an encrypted entry or an unknown method, a cut archive or a missing
// volume), and entry names turned into the system's own encoding.
#pragma once

#include <cstdint>

#include "ace/format/status.h"

namespace pkr {

struct Failure {
  ace::Status status = ace::kOk;  // the result code it stands behind
  ace::Cause cause = ace::Cause::kNone;
  unsigned volume = 0;  // kMissingVolume: the index of the volume looked for
  uint64_t position = 0;  // kDamagedHeader: where the header starts in its volume (the tools' own reader gives it)
};


// During an error callback: the failure being reported. After an entry point
// returned: the failure its result code stands for (status kOk when none).
const Failure& last_failure();

// Maps a stored name to the name the entry is listed, chosen and written
// under; the result must stay valid while the entry point runs. Null (the
// default) takes stored names as they are.
using NameMapper = const char* (*)(const char* stored);
void set_name_mapper(NameMapper mapper);

// From now on the file layer takes every path (archive, destination, mapped
// entry names) in UTF-8. On Windows it otherwise takes them in the ANSI code
// page, as pkr.dll's callers name files; elsewhere paths are bytes either way.
void use_utf8_paths();

}  // namespace pkr
