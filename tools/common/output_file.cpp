#include "tools/common/output_file.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <random>

#if defined(_WIN32)
#include <windows.h>

#include <atomic>
#else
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

OutputFile::OutputFile(const fs::path& path) : path_(path), temporary_(TemporaryBeside(path)) {
  std::error_code error;
  if (fs::is_directory(path, error)) throw ace::ArchiveError("the output is a folder: " + path.string());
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
  fs::rename(temporary_, path_, error);
  if (error) throw ace::ArchiveError("cannot name the output " + path_.string() + ": " + error.message());
  committed_ = true;
  MarkFinished();
}

}  // namespace pack
