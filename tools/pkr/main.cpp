// pkr: lists, tests or extracts an ACE archive through the library, and
// creates one with the packager's writer. Each failure has its own message
// and exit code (tools/pkr/outcome.h); names are shown and written in
// UTF-8; an existing file is never replaced unasked. A command line it cannot
// take ends with the usage and exit code 2, as command-line tools do.
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "ace/encode/archive_writer.h"
#include "tools/pkr/create.h"
#include "tools/common/exit_codes.h"
#include "tools/common/output_file.h"
#include "tools/pkr/listing.h"
#include "tools/pkr/names.h"
#include "tools/pkr/outcome.h"
#include "tools/pkr/overwrite.h"
#include "tools/pkr/terminal_text.h"
#include "tools/common/progress.h"
#include "tools/common/read_back.h"
#include "pkr/tool.h"
#include "pkr/unace.h"
#include "platform/command_line.h"
#include "platform/terminal.h"
#include "contract/installer.h"

using namespace ace_abi;

namespace {

pack::Progress* g_progress = nullptr;

void print_usage(std::FILE* to) {
  std::fprintf(to,
               "usage: pkr list [--json] [--names CODEPAGE] ARCHIVE\n"
               "       pkr test [--names CODEPAGE] ARCHIVE [NAME|PATTERN...]\n"
               "       pkr extract [--overwrite | --skip-existing] [--names CODEPAGE] ARCHIVE DEST [NAME|PATTERN...]\n"
               "       pkr create [--level 0..5] [--overwrite] ARCHIVE PATH...\n"
               "%s"
               "  Patterns take * and ?, either slash, any letter case. An existing file is\n"
               "  replaced only when asked on a terminal, or with --overwrite.\n"
               "  create stores each PATH by its own name, a folder with everything below it;\n"
               "  a folder written DIR/ stores only what lies below it. Level %u is the default.\n",
               pkrtool::kNamesUsage, ace::kDefaultLevel);
}

int usage() {
  print_usage(stderr);
  return pack::kExitUsage;
}

namespace fs = std::filesystem;

int create(int argc, char** argv) {
  ace::ArchiveOptions options;
  pack::Existing existing = pack::Existing::kRefuse;
  std::vector<fs::path> paths;
  for (int i = 2; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--level") {
      if (i + 1 == argc) return usage();
      const std::string level = argv[++i];
      if (level.size() != 1 || level[0] < '0' || unsigned(level[0] - '0') > ace::kMaxLevel) return usage();
      options.level = unsigned(level[0] - '0');
    } else if (arg == "--overwrite" && paths.empty()) {
      existing = pack::Existing::kReplace;
    } else if (arg.size() > 1 && arg[0] == '-' && paths.empty()) {
      return usage();
    } else {
      paths.push_back(platform::path_from_utf8(arg));
    }
  }
  if (paths.size() < 2) return usage();
  const fs::path archive = paths.front();
  paths.erase(paths.begin());
  try {
    std::vector<std::string> warnings;
    options.progress = [](uint64_t done, uint64_t total) { g_progress->Update(done, total); };
    const pack::Created created = pack::CreateArchive(archive, paths, options, existing, warnings);
    g_progress->Done();
    for (const std::string& w : warnings) std::fprintf(stderr, "pkr: warning: %s\n", pkrtool::terminal_text(w).c_str());
    std::printf("%zu entries, %llu bytes -> %llu bytes\n", created.entries, (unsigned long long)created.original,
                (unsigned long long)created.packed);
    return pack::kExitOk;
  } catch (const std::exception& e) {
    g_progress->Done();
    std::fprintf(stderr, "pkr: %s\n", pkrtool::terminal_text(e.what()).c_str());
    if (dynamic_cast<const pack::Stopped*>(&e)) return pack::kExitStopped;
    return dynamic_cast<const ace::InternalFault*>(&e) ? pack::kExitInternalFault : pack::kExitOther;
  }
}

// A command line of list, test or extract.
struct Request {
  std::string command, archive, destination, code_page;
  std::vector<std::string> patterns;
  bool json = false;
  pkrtool::OverwritePolicy::Choice overwrite = pkrtool::OverwritePolicy::Choice::kAsk;
};

bool parse(int argc, char** argv, Request& r) {
  r.command = argv[1];
  std::vector<std::string> operands;
  bool options = true;
  for (int i = 2; i < argc; ++i) {
    const std::string arg = argv[i];
    if (options && arg == "--") {
      options = false;
    } else if (options && arg == "--json" && r.command == "list") {
      r.json = true;
    } else if (options && arg == "--names" && i + 1 < argc) {
      r.code_page = argv[++i];
    } else if (options && arg == "--overwrite" && r.command == "extract") {
      r.overwrite = pkrtool::OverwritePolicy::Choice::kAll;
    } else if (options && arg == "--skip-existing" && r.command == "extract") {
      r.overwrite = pkrtool::OverwritePolicy::Choice::kNone;
    } else if (options && arg.size() > 1 && arg[0] == '-') {
      return false;
    } else {
      operands.push_back(arg);
    }
  }
  const size_t fixed = r.command == "extract" ? 2 : 1;
  if (operands.size() < fixed || (r.command == "list" && operands.size() > 1)) return false;
  r.archive = operands[0];
  if (r.command == "extract") r.destination = operands[1];
  r.patterns.assign(operands.begin() + long(fixed), operands.end());
  return r.command == "list" || r.command == "test" || r.command == "extract";
}

// The state of one test or extract call, as its callbacks see it.
struct Session {
  const Request* request = nullptr;
  pkrtool::NameConverter* names = nullptr;
  pkrtool::OverwritePolicy* overwrite = nullptr;
  unsigned extract_version = 0;
  std::string current;  // the entry being worked on
  unsigned errors = 0;
  std::vector<std::string> failures;  // "NAME: message", for the closing report
  const pkrtool::Listing* headers = nullptr;
  size_t damaged_seen = 0;
  bool matched = false;
} g_session;

// The closing report repeats this many failures; the count covers the rest.
constexpr size_t kReportedFailures = 1000;

// The signal that stops the run: the library is cancelled at its next
// notice, cleans up, and pkr then ends by the same signal (on Windows, with
// the exit code of a console program stopped by Ctrl-C).
volatile std::sig_atomic_t g_interrupted = 0;
#if defined(_WIN32)
constexpr int kStopSignals[] = {SIGINT, SIGBREAK, SIGTERM};
[[noreturn]] void end_interrupted(int) { std::exit(pack::kExitStopped); }
#else
constexpr int kStopSignals[] = {SIGINT, SIGTERM, SIGHUP};
[[noreturn]] void end_interrupted(int signal) {
  std::raise(signal);
  std::abort();
}
#endif

void on_signal(int signal) {
  g_interrupted = signal;
  std::signal(signal, SIG_DFL);  // a second one ends pkr at once
}

const char* show_name(const char* stored) { return g_session.names->to_utf8(stored).c_str(); }

int ACE_API on_state(Notice* notice) {
  if (g_interrupted || pack::StopRequested()) return kAnswerCancel;
  const FileData* file = notice->fileData;
  if (notice->kind == kKindProgress && notice->progress) {
    g_progress->Update(notice->progress->totalProcessedSize, notice->progress->totalSize);
    return kAnswerYes;
  }
  if (notice->kind == kKindArchivedFile && notice->code == kStateStartFile) {
    g_session.current = file->name;
    g_session.matched = true;
  } else if (notice->kind == kKindCrcCheck && notice->code == kStateEndCrcCheck && notice->crcOk &&
             notice->operation == kOperationTest) {
    g_progress->Clear();
    std::printf("ok  %s\n", pkrtool::terminal_text(file->name).c_str());
  }
  return kAnswerYes;
}

int ACE_API on_error(Notice* notice) {
  const char* name = notice->fileData && notice->fileData->name ? notice->fileData->name : "";
  // A damaged header may give no name: the archive stands for it.
  if (!name[0]) name = g_session.request->archive.c_str();
  g_progress->Clear();
  pkr::Failure failure = pkr::last_failure();
  // The library does not say where a damaged header lies; the listing read
  // beforehand met the same headers in the same order.
  if (failure.cause == ace::Cause::kDamagedHeader && g_session.damaged_seen < g_session.headers->damaged.size())
    failure.position = g_session.headers->damaged[g_session.damaged_seen++].second.position;
  const pkrtool::Outcome outcome =
      pkrtool::explain(int32_t(notice->code), failure, g_session.request->archive, g_session.extract_version);
  const std::string line = pkrtool::terminal_text(name) + ": " + outcome.message;
  std::fprintf(stderr, "pkr: %s\n", line.c_str());
  if (g_session.failures.size() < kReportedFailures) g_session.failures.push_back(line);
  ++g_session.errors;
  return kAnswerYes;
}

void warn_trailing(const std::string& archive, uint64_t bytes) {
  if (bytes)
    std::fprintf(stderr, "pkr: warning: %s: %llu byte%s after the end of the archive\n",
                 pkrtool::terminal_text(archive).c_str(), (unsigned long long)bytes, bytes > 1 ? "s" : "");
}

int ACE_API on_request(Notice* notice) {
  g_progress->Clear();
  switch (g_session.overwrite->ask(notice->fileData->name)) {
    case pkrtool::OverwritePolicy::Answer::kReplace: return kAnswerYes;
    case pkrtool::OverwritePolicy::Answer::kKeep: return kAnswerNo;
    case pkrtool::OverwritePolicy::Answer::kQuit: break;
  }
  return kAnswerCancel;
}

std::vector<std::string> names_of(const pkrtool::Listing& listing) {
  std::vector<std::string> names;
  for (const pkrtool::EntryRow& e : listing.entries) names.push_back(e.name);
  if (!listing.facts.av.empty()) names.push_back(listing.facts.av);
  return names;
}

void warn_unconverted(const pkrtool::NameConverter& names) {
  for (const std::string& name : names.failures())
    std::fprintf(stderr, "pkr: warning: %s: not a name in %s; kept byte for byte\n", pkrtool::terminal_text(name).c_str(),
                 names.code_page().c_str());
}

int refuse_code_page(const Request& r) {
  std::fprintf(stderr, "pkr: %s: %s\n", r.code_page.c_str(), pkrtool::kUnusableCodePage);
  return pack::kExitUsage;
}

int list(const Request& r) {
  const pkrtool::Listing listing = pkrtool::read_listing(r.archive.c_str(), true);
  pkrtool::NameConverter names(names_of(listing), r.code_page);
  if (!names.usable()) return refuse_code_page(r);
  const pkrtool::ShowName show = [&names](const std::string& stored) { return names.to_utf8(stored); };
  // A damaged header the listing went on behind counts as its first failure.
  const pkr::Failure& failure =
      listing.damaged.empty() || listing.failure.status != ace::kOk ? listing.failure : listing.damaged[0].second;
  const pkrtool::Outcome outcome = pkrtool::explain(failure.status, failure, r.archive, listing.facts.extract_version);
  for (const auto& [name, damage] : listing.damaged) {
    const std::string shown = name.empty() ? r.archive : names.to_utf8(name);
    std::fprintf(stderr, "pkr: %s: %s\n", pkrtool::terminal_text(shown).c_str(),
                 pkrtool::explain(damage.status, damage, r.archive, 0).message.c_str());
  }
  if (listing.failure.status != ace::kOk && listing.failure.status != ace::kNotFound)
    std::fprintf(stderr, "pkr: %s: %s\n", r.archive.c_str(), outcome.message.c_str());
  if (r.json) {
    pkrtool::print_json(stdout, r.archive.c_str(), listing, show, names.code_page(), outcome.message);
  } else if (listing.failure.status != ace::kNotFound) {
    pkrtool::print_table(stdout, r.archive.c_str(), listing, show);
  }
  if (listing.failure.status == ace::kNotFound)
    std::fprintf(stderr, "pkr: %s: %s\n", r.archive.c_str(), outcome.message.c_str());
  warn_unconverted(names);
  warn_trailing(r.archive, listing.trailing);
  return outcome.exit;
}

// The patterns as the library takes them: one a line, folders with backslashes.
std::string pattern_list(const std::vector<std::string>& patterns) {
  std::string list;
  for (std::string p : patterns) {
    for (char& c : p) c = c == '/' ? '\\' : c;
    list += p + "\n";
  }
  return patterns.empty() ? "*" : list;
}

// Tests or extracts through the library's entry points. On Windows the
// console's handler waits while the library removes the file it was writing
// (the signals above come from the C library's own handler, which a closed
// console bypasses).
int32_t run_library(const Request& r, const std::string& patterns) {
  const pack::StopDeferred deferred;
  static const char kNone[] = "";
  if (r.command == "test") {
    TestRecord test{};
    test.files.fileList = patterns.c_str();
    test.files.excludeList = kNone;
    return ACETest(r.archive.c_str(), &test);
  }
  ExtractRecord extract{};
  extract.files.fileList = patterns.c_str();
  extract.files.excludeList = kNone;
  extract.destinationDir = r.destination.c_str();
  return ACEExtract(r.archive.c_str(), &extract);
}

int test_or_extract(const Request& r) {
  const pkrtool::Listing headers = pkrtool::read_listing(r.archive.c_str(), false);
  pkrtool::NameConverter names(names_of(headers), r.code_page);
  if (!names.usable()) return refuse_code_page(r);
  pkrtool::OverwritePolicy overwrite(r.overwrite, platform::is_terminal(stdin) && platform::is_terminal(stderr));
  g_session.request = &r;
  g_session.headers = &headers;
  g_session.names = &names;
  g_session.overwrite = &overwrite;
  g_session.extract_version = headers.facts.extract_version;
  pkr::set_name_mapper(show_name);
  for (int s : kStopSignals) std::signal(s, on_signal);

  InitRecord init{};
  init.maxArchiveScanBytes = contract::kArchiveScanBytes;
  init.fileBufferSize = contract::kFileBufferSize;
  init.errorCallback = on_error;
  init.requestCallback = on_request;
  init.stateCallback = on_state;
  ACEInitDll(&init);
  const int32_t result = run_library(r, pattern_list(r.patterns));
  g_progress->Done();
  if (pack::StopRequested()) std::exit(pack::kExitStopped);
  if (g_interrupted) end_interrupted(g_interrupted);
  pkrtool::Outcome outcome = pkrtool::explain(result, pkr::last_failure(), r.archive, g_session.extract_version);
  const char* archive = r.archive.c_str();
  if (result == kErrFull && !g_session.current.empty())
    outcome.message += "; " + pkrtool::terminal_text(g_session.current) + " is not extracted";
  warn_unconverted(names);
  warn_trailing(r.archive, headers.trailing);
  if (result != kOk) {
    // A failure no callback reported ended the run: the entry's own when it
    // lies in its data, the archive's otherwise.
    const ace::Cause cause = pkr::last_failure().cause;
    const bool entry_fault = cause == ace::Cause::kDamaged || cause == ace::Cause::kUnreadCoder ||
                             cause == ace::Cause::kUnknownMethod;
    const std::string& where = entry_fault && !g_session.current.empty() ? g_session.current : r.archive;
    if (g_session.errors == 0) {
      std::fprintf(stderr, "pkr: %s: %s\n", pkrtool::terminal_text(where).c_str(), outcome.message.c_str());
    } else {
      std::fprintf(stderr, "pkr: %s: %u error%s\n", archive, g_session.errors, g_session.errors > 1 ? "s" : "");
      // Each entry that did not come out, again, after whatever scrolled by.
      if (g_session.errors > 1)
        for (const std::string& line : g_session.failures) std::fprintf(stderr, "  %s\n", line.c_str());
    }
    return outcome.exit;
  }
  if (overwrite.kept_unasked()) {
    std::fprintf(stderr, "pkr: %s: existing files were kept\n", archive);
    return pack::kExitExists;
  }
  if (!r.patterns.empty() && !g_session.matched) {
    std::fprintf(stderr, "pkr: %s: no entry matches the names given\n", archive);
    return pack::kExitNoMatch;
  }
  return pack::kExitOk;
}

}  // namespace

int main(int argc, char** argv) {
  // The tool works in UTF-8 throughout, as do the names it converts from the
  // archive's code page.
  std::vector<std::string> args = platform::utf8_arguments(argc, argv);
  std::vector<char*> utf8_argv;
  for (std::string& arg : args) utf8_argv.push_back(arg.data());
  argc = int(utf8_argv.size());
  argv = utf8_argv.data();
  pkr::use_utf8_paths();
  platform::print_utf8();
  if (argc == 2 && platform::asks_for_help(argv[1])) return print_usage(stdout), kOk;
  if (argc < 3) return usage();
  pack::Progress progress;
  g_progress = &progress;
  if (std::strcmp(argv[1], "create") == 0) return create(argc, argv);
  Request request;
  if (!parse(argc, argv, request)) return usage();
  return request.command == "list" ? list(request) : test_or_extract(request);
}
