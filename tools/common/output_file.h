// An output file written under a temporary name beside its final one and
// renamed only when complete: a failure never leaves a partial file under the
// name the user asked for.
#pragma once

#include <filesystem>
#include <fstream>
#include <functional>

#include "ace/encode/archive_writer.h"
#include "tools/common/exit_codes.h"

namespace pack {

// The user stopped the tool (Ctrl-C, Ctrl-Break, a closed console) while an
// output was being written.
class Stopped : public ace::ArchiveError {
 public:
  using ace::ArchiveError::ArchiveError;
};


// Throws Stopped once the user has asked a tool to stop. The signal handlers
// of POSIX systems remove the temporary file themselves; on Windows the
// console's handler asks the tool to stop at its next call of this, so that
// the output file is closed and removed first.
void ThrowIfStopped();

// The same for work other than an OutputFile that must not be cut short (the
// extraction of an entry under a temporary name): while one lives, the
// console's Ctrl-C, Ctrl-Break or close on Windows sets StopRequested(), and
// the handler waits until it is gone; the tool then ends with kExitStopped.
// Elsewhere it does nothing and the tool's own signal handlers stop it.
class StopDeferred {
 public:
  StopDeferred();
  ~StopDeferred();
  StopDeferred(const StopDeferred&) = delete;
  StopDeferred& operator=(const StopDeferred&) = delete;
};
bool StopRequested();

// What may stand under the output's name already. Nothing but a regular file
// is ever replaced: a device, a FIFO, a symbolic link or a folder given as the
// output is refused, whatever the choice.
enum class Existing {
  kRefuse,   // pkr create without --overwrite: a user's file is not destroyed unasked
  kReplace,  // pkr create --overwrite, and morvik-pack, whose -o names the installer it rebuilds
};

class OutputFile {
 public:
  // Throws ArchiveError when the output's name is taken by something it may
  // not replace.
  OutputFile(const std::filesystem::path& path, Existing existing);
  ~OutputFile();
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;

  std::ofstream& Stream() { return stream_; }
  // Closes the file, hands it to `check` (which throws to refuse it), and
  // gives it its final name; throws ArchiveError on failure.
  void Commit(const std::function<void(const std::filesystem::path& written)>& check = {});

 private:
  std::filesystem::path path_, temporary_;
  Existing existing_;
  std::ofstream stream_;
  bool committed_ = false;
};

}  // namespace pack
