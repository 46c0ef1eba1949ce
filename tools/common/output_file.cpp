#include "tools/common/output_file.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <random>

#if defined(_WIN32)
#include <windows.h>

#include <atomic>
#else
#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>
#endif

#include "ace/encode/archive_writer.h"

namespace pack {
namespace {

namespace fs = std::filesystem;

fs::path TemporaryBeside(const fs::path& path) {
  std::random_device random;
  fs::path name = path;
  name += ".part" + std::to_string(random() % 1000000);
  return name;
}

#if !defined(_WIN32)
// The temporary file being written, for the signal handler: a tool stopped by
// Ctrl-C, kill or a closed terminal removes it before it dies. The tools write
// one output at a time; its name is copied here because the handler may call
// nothing but async-signal-safe functions.
char g_unfinished[4096];
volatile std::sig_atomic_t g_hasUnfinished = 0;

extern "C" void RemoveUnfinishedAndDie(int signal) {
  if (g_hasUnfinished) unlink(g_unfinished);
  // Dying by the signal itself tells the caller how the tool ended.
  std::signal(signal, SIG_DFL);
  std::raise(signal);
}

// Once per process; a signal the caller ignores (nohup, a background job) stays ignored.
void RemoveUnfinishedOnSignals() {
  static const bool installed = [] {
    for (int signal : {SIGINT, SIGTERM, SIGHUP}) {
      struct sigaction previous {};
      sigaction(signal, nullptr, &previous);
      if (previous.sa_handler == SIG_IGN) continue;
      struct sigaction action {};
      action.sa_handler = RemoveUnfinishedAndDie;
      sigemptyset(&action.sa_mask);
      sigaction(signal, &action, nullptr);
    }
    return true;
  }();
  (void)installed;
}

void MarkUnfinished(const fs::path& temporary) {
  const std::string name = temporary.string();
  if (name.size() >= sizeof g_unfinished) return;
  RemoveUnfinishedOnSignals();
  g_hasUnfinished = 0;
  std::memcpy(g_unfinished, name.c_str(), name.size() + 1);
  g_hasUnfinished = 1;
}

void MarkFinished() { g_hasUnfinished = 0; }
#else
// Windows stops a console tool from another thread, the console's handler,
// while the main thread holds the temporary file open, where it cannot be
// removed. The handler asks the main thread to stop (ThrowIfStopped, called
// for every piece the writer reads) and waits until the temporary file is
// gone; the tool then ends itself, with Ctrl-C's exit code. A closed console,
// a logoff or a shutdown gives a process five seconds, so the wait is shorter
// then. With no output open, or when the wait runs out, the default handler
// ends the process at once.
std::atomic<bool> g_stopRequested{false};
HANDLE g_noUnfinished = nullptr;  // signalled while no temporary file exists

BOOL WINAPI StopOnConsoleEvent(DWORD event) {
  if (WaitForSingleObject(g_noUnfinished, 0) == WAIT_OBJECT_0) return FALSE;
  g_stopRequested = true;
  const bool keyed = event == CTRL_C_EVENT || event == CTRL_BREAK_EVENT;
  return WaitForSingleObject(g_noUnfinished, keyed ? 60000 : 4000) == WAIT_OBJECT_0;
}

void DeferStop() {
  static const bool installed = [] {
    g_noUnfinished = CreateEventW(nullptr, TRUE, TRUE, nullptr);
    return g_noUnfinished && SetConsoleCtrlHandler(StopOnConsoleEvent, TRUE);
  }();
  if (installed) ResetEvent(g_noUnfinished);
}

void MarkUnfinished(const fs::path&) { DeferStop(); }

void MarkFinished() {
  if (g_noUnfinished) SetEvent(g_noUnfinished);
}
#endif

}  // namespace

bool StopRequested() {
#if defined(_WIN32)
  return g_stopRequested;
#else
  return false;
#endif
}

void ThrowIfStopped() {
  if (StopRequested()) throw Stopped("stopped by the user; nothing was kept");
}

#if defined(_WIN32)
StopDeferred::StopDeferred() { DeferStop(); }
StopDeferred::~StopDeferred() { MarkFinished(); }
#else
StopDeferred::StopDeferred() = default;
StopDeferred::~StopDeferred() = default;
#endif

namespace {

// Refuses an output name taken by anything but a regular file, and by one of
// those unless it may be replaced.
void CheckOutputName(const fs::path& path, Existing existing) {
  std::error_code error;
  const fs::file_status status = fs::symlink_status(path, error);
  if (!fs::exists(status)) return;
  const char* kind = fs::is_directory(status) ? "a folder"
                     : fs::is_symlink(status) ? "a symbolic link"
                     : fs::is_fifo(status)    ? "a FIFO"
                     : fs::is_block_file(status) || fs::is_character_file(status) ? "a device"
                     : fs::is_regular_file(status) ? nullptr
                                                   : "not a regular file";
  if (kind) throw ace::ArchiveError("the output " + path.string() + " is " + kind + "; only a regular file is replaced");
  if (existing == Existing::kRefuse)
    throw ace::ArchiveError("the output " + path.string() + " exists; kept (--overwrite replaces it)");
}

// Gives the temporary file the output's name; without leave to replace, only
// while that name is free (the check before packing may be long past).
void Rename(const fs::path& from, const fs::path& to, Existing existing, std::error_code& error) {
  if (existing == Existing::kReplace) return fs::rename(from, to, error);
#if defined(_WIN32)
  if (!MoveFileExW(from.c_str(), to.c_str(), 0)) error = std::error_code(int(GetLastError()), std::system_category());
#else
  if (renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return;
  // A file system without the flag: the name was found free before packing.
  if (errno == EINVAL || errno == ENOSYS) return fs::rename(from, to, error);
  error = std::error_code(errno, std::generic_category());
#endif
}

}  // namespace

OutputFile::OutputFile(const fs::path& path, Existing existing)
    : path_(path), temporary_(TemporaryBeside(path)), existing_(existing) {
  CheckOutputName(path, existing);
  MarkUnfinished(temporary_);
  errno = 0;
  stream_.open(temporary_, std::ios::binary | std::ios::out | std::ios::trunc);
  if (!stream_.is_open()) {
    MarkFinished();
    throw ace::ArchiveError("cannot create " + temporary_.string() + (errno ? std::string(": ") + std::strerror(errno) : ""));
  }
}

OutputFile::~OutputFile() {
  if (committed_) return;
  stream_.close();
  std::error_code ignored;
  fs::remove(temporary_, ignored);
  MarkFinished();
}

void OutputFile::Commit(const std::function<void(const fs::path&)>& check) {
  errno = 0;
  // The file ends where writing ended: a writer that went back over what it
  // wrote (an entry stored instead of packed) may have left more behind it.
  const std::streamoff end = stream_.tellp();
  stream_.close();
  if (stream_.fail() || end < 0) {
    if (errno == ENOSPC) throw ace::ArchiveError("the disk is full: cannot write " + path_.string());
    throw ace::ArchiveError("cannot write " + path_.string());
  }
  std::error_code error;
  if (fs::file_size(temporary_, error) > uint64_t(end) && !error) fs::resize_file(temporary_, uint64_t(end), error);
  if (error) throw ace::ArchiveError("cannot write " + path_.string() + ": " + error.message());
  if (check) check(temporary_);
  Rename(temporary_, path_, existing_, error);
  if (error == std::errc::file_exists)
    throw ace::ArchiveError("the output " + path_.string() + " was made by another while packing; kept");
  if (error) throw ace::ArchiveError("cannot name the output " + path_.string() + ": " + error.message());
  committed_ = true;
  MarkFinished();
}

}  // namespace pack
