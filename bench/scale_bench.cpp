// scale_bench [SIZE_MB] [LEVEL...] [--no-peers]: the writer at scale. Generates a mixed folder
// of about SIZE_MB (text, executables, incompressible data, raw samples), packs
// it with `pkr create`'s code at each level (all by default) and packs the
// same files as one tar with gzip -9, zstd -19 and --ultra -22 (both with a
// 4 MB window, as our dictionary) and xz -9e (4 MB dictionary), in the same
// run. Each packer runs in a child process: its peak resident memory and
// processor time are the child's, as the kernel counts them; speeds are by
// processor time, which a busy shared machine disturbs less than the clock.
// --no-peers leaves the others out (for the large case, where they take long).
// Under each level, the read-back of its archive alone, which its own time
// includes, and at the end that check's share of each level's time.
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "ace/decode/archive.h"
#include "tools/pkr/create.h"
#include "tools/common/read_back.h"

namespace {

namespace fs = std::filesystem;

struct Run {
  std::string name;
  uint64_t size = 0;
  double seconds = 0, cpu = 0;
  long peakKb = 0;
};

// Runs `work` in a child process; its time and peak resident memory.
Run Measure(const std::string& name, const std::function<int()>& work) {
  std::fflush(stdout);
  const auto start = std::chrono::steady_clock::now();
  const pid_t child = fork();
  if (child == 0) _exit(work());
  int status = 0;
  rusage usage{};
  wait4(child, &status, 0, &usage);
  Run run{name};
  run.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  run.peakKb = usage.ru_maxrss;
  auto secondsOf = [](const timeval& t) { return double(t.tv_sec) + double(t.tv_usec) / 1e6; };
  run.cpu = secondsOf(usage.ru_utime) + secondsOf(usage.ru_stime);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) std::printf("  %s failed (status %d)\n", name.c_str(), status);
  return run;
}

// What the writer recorded of each entry, as the archive's headers hold it.
class FileSource final : public ace::Source, public ace::Volumes {
 public:
  explicit FileSource(const fs::path& path) : stream_(path, std::ios::binary) {}
  long read(void* buffer, size_t size) override {
    stream_.read(static_cast<char*>(buffer), std::streamsize(size));
    const long got = long(stream_.gcount());
    stream_.clear();
    return got;
  }
  bool seek(uint64_t position) override { return bool(stream_.seekg(std::streamoff(position))); }
  ace::Source* open_volume(unsigned index) override { return index == 0 ? this : nullptr; }

 private:
  std::ifstream stream_;
};

std::vector<ace::EntryReport> HeadersOf(const fs::path& archive) {
  FileSource source(archive);
  ace::ArchiveReader reader(source);
  std::vector<ace::EntryReport> entries;
  if (reader.open(0) != ace::kOk) return entries;
  while (reader.next() == ace::kOk) {
    const ace::FileHeader& h = reader.entry();
    entries.push_back({reader.entry_name(), h.original_size, h.packed_size, "", h.is_directory(), h.crc32});
  }
  return entries;
}

void WriteFile(const fs::path& path, const std::vector<uint8_t>& data) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(data.data()), std::streamsize(data.size()));
}

// Copies regular files from `roots` (sorted, recursively) matching `wanted`
// into `to` until `quota` bytes; goes round again into a new folder if the
// files run out.
uint64_t CopyFiles(const std::vector<fs::path>& roots, const std::function<bool(const fs::path&, uint64_t)>& wanted,
                   const fs::path& to, uint64_t quota) {
  std::vector<fs::path> files;
  for (const fs::path& root : roots) {
    std::error_code error;
    for (fs::recursive_directory_iterator it(root, fs::directory_options::skip_permission_denied, error), end;
         !error && it != end; it.increment(error)) {
      if (it->is_regular_file(error) && !it->is_symlink(error) && wanted(it->path(), it->file_size(error)))
        files.push_back(it->path());
    }
  }
  std::sort(files.begin(), files.end());
  uint64_t copied = 0;
  for (unsigned round = 0; copied < quota && !files.empty(); ++round) {
    for (size_t i = 0; i < files.size() && copied < quota; ++i) {
      const fs::path target = to / std::to_string(round) / (std::to_string(i) + "_" + files[i].filename().string());
      fs::create_directories(target.parent_path());
      std::error_code error;
      fs::copy_file(files[i], target, error);
      if (!error) copied += fs::file_size(target);
    }
  }
  return copied;
}

void Generate(const fs::path& folder, uint64_t total) {
  fs::remove_all(folder);
  std::mt19937_64 rng(2026);
  // Text: headers and documentation.
  CopyFiles({"/usr/include", "/usr/share/doc"},
            [](const fs::path& p, uint64_t size) {
              const std::string e = p.extension().string();
              return size > 0 && (e == ".h" || e == ".hpp" || e == ".txt" || e == ".html" || e == ".md");
            },
            folder / "text", total * 3 / 10);
  // Executables and libraries.
  CopyFiles({"/usr/bin", "/usr/lib/x86_64-linux-gnu"},
            [](const fs::path& p, uint64_t size) {
              std::ifstream in(p, std::ios::binary);
              char magic[4] = {};
              in.read(magic, 4);
              return size > 20000 && size < 40'000'000 && magic[0] == 0x7F && magic[1] == 'E' && magic[2] == 'L';
            },
            folder / "programs", total * 3 / 10);
  // Incompressible data: already packed or encrypted files.
  for (uint64_t made = 0, i = 0; made < total / 5; ++i) {
    std::vector<uint8_t> data(1'000'000 + rng() % 7'000'000);
    for (uint8_t& b : data) b = uint8_t(rng());
    WriteFile(folder / "packed" / ("data" + std::to_string(i) + ".bin"), data);
    made += data.size();
  }
  // Raw samples: 16-bit stereo tones with noise.
  for (uint64_t made = 0, i = 0; made < total / 5; ++i) {
    std::vector<uint8_t> data;
    const size_t frames = 500'000 + rng() % 1'000'000;
    const double step = 0.01 + double(rng() % 100) / 2000;
    for (size_t f = 0; f < frames; ++f)
      for (int channel = 0; channel < 2; ++channel) {
        const int v = int(12000 * std::sin(double(f) * step * (1 + channel * 0.01)) * std::sin(double(f) / 40000)) +
                      int(rng() % 64) - 32;
        data.push_back(uint8_t(v));
        data.push_back(uint8_t(v >> 8));
      }
    WriteFile(folder / "sounds" / ("sample" + std::to_string(i) + ".raw"), data);
    made += data.size();
  }
}

uint64_t FolderSize(const fs::path& folder) {
  uint64_t size = 0;
  for (const auto& e : fs::recursive_directory_iterator(folder))
    if (e.is_regular_file()) size += e.file_size();
  return size;
}

// The size of a run's output, which goes so that the next run starts
// without it; 0 when a failed run left none.
uint64_t TakeSize(const fs::path& path) {
  std::error_code missing, ignored;
  const uint64_t size = fs::file_size(path, missing);
  fs::remove(path, ignored);
  return missing ? 0 : size;
}

int Shell(const std::string& command) { return std::system(command.c_str()) == 0 ? 0 : 1; }

struct Arguments {
  uint64_t megabytes = 100;
  std::vector<unsigned> levels;
  bool peers = true;
};

[[noreturn]] void Usage(const std::string& problem) {
  if (!problem.empty()) std::fprintf(stderr, "scale_bench: %s\n", problem.c_str());
  std::fprintf(stderr,
               "usage: scale_bench [SIZE_MB] [LEVEL...] [--no-peers]\n"
               "  SIZE_MB: the generated folder's size, 1 or more (default 100); LEVEL: 0..%u (default all)\n",
               ace::kMaxLevel);
  std::exit(2);
}

// A whole decimal number and nothing else.
std::optional<uint64_t> Number(const std::string& text) {
  uint64_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

// The first number is the size, every later one a level.
Arguments Parse(int argc, char** argv) {
  Arguments a;
  bool sized = false;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--no-peers") {
      a.peers = false;
      continue;
    }
    if (arg == "-h" || arg == "--help") Usage("");
    const std::optional<uint64_t> number = Number(arg);
    if (!number) Usage((arg.starts_with("-") ? "unknown option " : "not a number: ") + arg);
    if (!sized) {
      if (*number == 0) Usage("the size must be 1 MB or more");
      a.megabytes = *number;
      sized = true;
    } else if (*number > ace::kMaxLevel) {
      Usage("no such level: " + arg);
    } else {
      a.levels.push_back(unsigned(*number));
    }
  }
  if (a.levels.empty())
    for (unsigned l = 0; l <= ace::kMaxLevel; ++l) a.levels.push_back(l);
  return a;
}

}  // namespace

int main(int argc, char** argv) try {
  const Arguments args = Parse(argc, argv);
  const uint64_t megabytes = args.megabytes;
  const std::vector<unsigned>& levels = args.levels;
  const bool peers = args.peers;

  const fs::path work = fs::temp_directory_path() / ("scale_bench_" + std::to_string(getpid()));
  const fs::path folder = work / "folder", tar = work / "folder.tar", out = work / "out";
  Generate(folder, megabytes * 1'000'000);
  const uint64_t input = FolderSize(folder);
  if (peers) Shell("tar --sort=name -cf '" + tar.string() + "' -C '" + folder.string() + "' .");
  std::printf("== mixed folder of %.1f MB (text, programs, incompressible, raw samples)\n", double(input) / 1e6);

  std::vector<Run> runs;
  std::vector<std::string> readBackShare;  // of each level's packing time, which includes it
  for (unsigned level : levels) {
    ace::ArchiveOptions options;
    options.level = level;
    Run run = Measure("ours, level " + std::to_string(level), [&] {
      std::vector<std::string> warnings;
      pack::CreateArchive(out, {folder / ""}, options, pack::Existing::kReplace, warnings);
      return 0;
    });
    const std::vector<ace::EntryReport> written = HeadersOf(out);
    Run check = Measure("  its read-back", [&] {
      pack::ReadBack(out, 0, written);
      return 0;
    });
    run.size = TakeSize(out);
    check.size = run.size;
    char share[48];
    std::snprintf(share, sizeof share, "level %u: %.1f %%", level, 100 * check.cpu / run.cpu);
    readBackShare.push_back(share);
    runs.push_back(run);
    runs.push_back(check);
  }
  const struct {
    const char* name;
    const char* command;
  } peerCommands[] = {
      {"gzip -9", "gzip -9 -c"},
      {"zstd -19 (wlog 22)", "zstd -q -19 --zstd=wlog=22 -c"},
      {"zstd --ultra -22 (wlog 22)", "zstd -q --ultra -22 --zstd=wlog=22 -c"},
      {"xz -9e (4 MB dictionary)", "xz -q --lzma2=preset=9e,dict=4MiB -c"},
  };
  for (const auto& peer : peerCommands) {
    if (!peers) break;
    Run run = Measure(peer.name, [&] {
      return Shell(std::string(peer.command) + " < '" + tar.string() + "' > '" + out.string() + "'");
    });
    run.size = TakeSize(out);
    runs.push_back(run);
  }

  uint64_t zstd22 = 0;
  for (const Run& r : runs)
    if (r.name.rfind("zstd --ultra", 0) == 0) zstd22 = r.size;
  std::printf("  %-28s %12s %9s %8s %8s %8s %9s\n", "packer", "bytes", "vs -22", "wall s", "cpu s", "MB/s", "peak MB");
  for (const Run& r : runs)
    std::printf("  %-28s %12llu %+8.2f%% %8.1f %8.1f %8.2f %9.1f\n", r.name.c_str(), (unsigned long long)r.size,
                zstd22 ? 100.0 * (double(r.size) / double(zstd22) - 1) : 0.0, r.seconds, r.cpu, double(input) / r.cpu / 1e6,
                double(r.peakKb) / 1024);
  std::printf("  read-back share of packing time:");
  for (const std::string& share : readBackShare) std::printf(" %s;", share.c_str());
  std::printf("\n");
  fs::remove_all(work);
  return 0;
} catch (const std::exception& e) {
  // A full disk or an unwritable temporary folder: said, not a crash.
  std::fprintf(stderr, "scale_bench: %s\n", e.what());
  return 1;
}
