// morvik-pack GAME_FOLDER -o SETUP.exe [--level 0..5] [--stub STUB.exe] [--archive-only]
// Strips the music modules' samples, packs the folder into a solid ACE 2.0
// archive and writes the installer: the stub followed by the archive.
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "ace/encode/archive_writer.h"
#include "tools/morvik-pack/game_folder.h"
#include "tools/common/exit_codes.h"
#include "tools/common/output_file.h"
#include "tools/common/progress.h"
#include "tools/common/read_back.h"
#include "platform/command_line.h"


namespace {

namespace fs = std::filesystem;

// The parsed command line. Parse returns it only with a folder and an output set, and with a stub
// too unless archiveOnly is true.
struct Arguments {
  fs::path folder, output, stub;
  bool archiveOnly = false, quiet = false;
  // An installer is packed once and unpacked many times: the best level by default.
  unsigned level = ace::kMaxLevel;
};

constexpr char kUsageText[] =
    "usage: morvik-pack GAME_FOLDER -o SETUP.exe [--level 0..5] [--stub STUB.exe] [--archive-only] [--quiet]\n"
    "  --level   how hard to pack: 0 fastest .. 5 smallest (the default)\n";

// Ends the process at once, so Parse needs no error path of its own and may pass text from a
// temporary string.
[[noreturn]] void Usage(const char* problem) {
  std::fprintf(stderr, "morvik-pack: %s\n%s", problem, kUsageText);
  std::exit(pack::kExitUsage);
}

// `argv` in UTF-8 (platform::utf8_arguments): on Windows folder and file
// names outside the ANSI code page.
Arguments Parse(const std::vector<std::string>& argv) {
  // An option that takes a value consumes the next argument through ++i. As the last argument it
  // has no value, fails the i + 1 test and ends up as an unknown option.
  Arguments a;
  const size_t argc = argv.size();
  const fs::path self = platform::path_from_utf8(argv[0]);
  for (size_t i = 1; i < argc; ++i) {
    const std::string& arg = argv[i];
    if ((arg == "-o" || arg == "--stub") && i + 1 < argc) {
      (arg == "-o" ? a.output : a.stub) = platform::path_from_utf8(argv[++i]);
    } else if (arg == "--level" && i + 1 < argc) {
      const std::string& level = argv[++i];
      // The length test comes first, so level[0] exists when it is read and \"10\" is refused
      // instead of being taken as 1.
      if (level.size() != 1 || level[0] < '0' || unsigned(level[0] - '0') > ace::kMaxLevel)
        Usage(("level " + level + " is out of range 0.." + std::to_string(ace::kMaxLevel)).c_str());
      a.level = unsigned(level[0] - '0');
    } else if (arg == "--archive-only") {
      a.archiveOnly = true;
    } else if (arg == "--quiet") {
      a.quiet = true;
    } else if (platform::asks_for_help(arg)) {
      std::fputs(kUsageText, stdout);
      std::exit(pack::kExitOk);
    } else if (!arg.empty() && arg[0] == '-') {
      Usage(("unknown option " + arg).c_str());
    } else if (a.folder.empty()) {
      a.folder = platform::path_from_utf8(arg);
    } else {
      Usage("more than one game folder given");
    }
  }
  if (a.folder.empty()) Usage("no game folder given");
  if (a.output.empty()) Usage("no output given (-o)");
  // With --archive-only no stub is looked for, so the tool then works without one beside it.
  if (!a.archiveOnly && a.stub.empty()) {
    // The stub of the same build lies beside the tool; the native tool uses the shipped 32-bit one.
    for (const fs::path& candidate : {self.parent_path() / "stub.exe", self.parent_path() / ".." / "win32" / "stub.exe"})
      if (fs::exists(candidate)) {
        a.stub = candidate;
        break;
      }
    if (a.stub.empty()) Usage("no stub.exe beside the tool: give one with --stub");
  }
  return a;
}

}  // namespace

int main(int argc, char** argv) {
  // Parsing stays outside the try block: a wrong command line ends in Usage with its own exit
  // code, not as a failed packing.
  const Arguments args = Parse(platform::utf8_arguments(argc, argv));
  try {
    // The inputs are read before the output file is opened, so a bad stub or folder is reported
    // before any output is begun.
    const ace::Bytes stub = args.archiveOnly ? ace::Bytes() : pack::ReadStub(args.stub);
    pack::GameFolder game = pack::ReadGameFolder(args.folder);
    for (const std::string& w : game.warnings) std::fprintf(stderr, "morvik-pack: warning: %s\n", w.c_str());

    pack::Progress bar(!args.quiet);
    ace::ArchiveOptions options;
    options.level = args.level;
    options.progress = [&](uint64_t done, uint64_t total) {
      // The progress callback is also the place where a stop request takes effect: the exception
      // passes out through write_archive to the catch below.
      pack::ThrowIfStopped();
      bar.Update(done, total);
    };
    std::vector<ace::EntryReport> report;
    pack::OutputFile out(args.output, pack::Existing::kReplace);
    // The stub goes straight to the stream, ahead of the StreamOutput, so archive.written() counts
    // the archive alone. With --archive-only this writes zero bytes.
    out.Stream().write(reinterpret_cast<const char*>(stub.data()), std::streamsize(stub.size()));
    ace::StreamOutput archive(out.Stream(), args.output.string());
    ace::write_archive(game.entries, archive, options, &report);
    // The check runs on the written file within Commit and skips the stub's length, because the
    // report describes just the archive behind it.
    out.Commit([&](const fs::path& written) { pack::ReadBack(written, stub.size(), report); });
    bar.Done();

    if (!args.quiet) {
      uint64_t original = 0;
      std::map<std::string, std::vector<std::string>> filters;
      for (const ace::EntryReport& r : report) {
        original += r.original;
        // Groups the entry names by filter text for the summary; entries without a filter appear
        // in the totals alone.
        if (!r.filter.empty()) filters[r.filter].push_back(r.name);
      }
      std::printf("%zu entries (%zu sample files split off), %llu bytes -> archive %llu bytes, %s %llu bytes\n",
                  report.size(), game.samplesStored, (unsigned long long)original, (unsigned long long)archive.written(),
                  args.archiveOnly ? "written" : "installer", (unsigned long long)(stub.size() + archive.written()));
      for (const auto& [filter, names] : filters) std::printf("  %s: %zu files\n", filter.c_str(), names.size());
    }
    return 0;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "morvik-pack: %s\n", e.what());
    // One catch serves all standard exceptions, and the type picks the exit code: a stop first,
    // then an internal fault, and anything else counts as failed packing.
    if (dynamic_cast<const pack::Stopped*>(&e)) return pack::kExitStopped;
    return dynamic_cast<const ace::InternalFault*>(&e) ? pack::kExitInternalFault : pack::kExitPackFailed;
  }
}
