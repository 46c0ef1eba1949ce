// pack_bench [CORPUS_DIR or ""] [DEMO_DIR]: compression figures of the ACE writer.
// For each set of files: our solid archive's size and speed, against gzip -9
// and xz -9e of the same files as one tar, and which filters fired where.
//   set 1: the originals the corpus's ACE archives were made from
//          (sharpcompress/Original: exe/test.exe, jpg/test.jpg, Tect.txt.txt);
//   set 2: the demo game as morvik-pack packs it (modules stripped).
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "ace/encode/archive_writer.h"
#include "tools/morvik-pack/game_folder.h"

namespace {

namespace fs = std::filesystem;

// Size of `command`'s output.
long OutputSize(const std::string& command) {
  FILE* pipe = popen((command + " | wc -c").c_str(), "r");
  if (!pipe) return -1;
  long size = -1;
  if (std::fscanf(pipe, "%ld", &size) != 1) size = -1;
  pclose(pipe);
  return size;
}

// Writes the entries into `dir` so that tar sees exactly the files we pack.
void WriteTree(const std::vector<ace::ArchiveEntry>& entries, const fs::path& dir) {
  fs::remove_all(dir);
  fs::create_directories(dir);
  for (const ace::ArchiveEntry& e : entries) {
    std::string name = e.name;
    for (char& c : name)
      if (c == '\\') c = '/';
    if (e.is_folder) {
      fs::create_directories(dir / name);
    } else {
      fs::create_directories((dir / name).parent_path());
      std::ofstream(dir / name, std::ios::binary).write(reinterpret_cast<const char*>(e.data.data()), std::streamsize(e.data.size()));
    }
  }
}

void Measure(const char* title, const std::vector<ace::ArchiveEntry>& entries, long reference) {
  uint64_t original = 0;
  for (const ace::ArchiveEntry& e : entries) original += e.data.size();
  std::vector<ace::EntryReport> report;
  const auto start = std::chrono::steady_clock::now();
  ace::ArchiveOptions options;
  options.level = ace::kMaxLevel;  // as morvik-pack packs
  const ace::Bytes archive = ace::write_archive(entries, options, &report);
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();

  const fs::path tree = fs::temp_directory_path() / "pack_bench_tree";
  WriteTree(entries, tree);
  const std::string tar = "tar --sort=name -cf - -C '" + tree.string() + "' .";
  const long gzip = OutputSize(tar + " | gzip -9");
  const long xz = OutputSize(tar + " | xz -9e");
  fs::remove_all(tree);

  std::printf("== %s: %zu entries, %llu bytes\n", title, entries.size(), (unsigned long long)original);
  std::printf("  ours (ACE 2.0 solid)  %9zu bytes  %.3f s  %.2f MB/s\n", archive.size(), seconds, original / seconds / 1e6);
  if (reference > 0)
    std::printf("  original archiver     %9ld bytes  (ours %+.2f%%)\n", reference, 100.0 * (double(archive.size()) / reference - 1));
  std::printf("  gzip -9 (tar)         %9ld bytes\n", gzip);
  std::printf("  xz -9e (tar)          %9ld bytes  (ours %+.2f%%)\n", xz, 100.0 * (double(archive.size()) / xz - 1));
  for (const ace::EntryReport& r : report)
    if (r.original)
      std::printf("    %-28s %9llu -> %8llu  %s\n", r.name.c_str(), (unsigned long long)r.original,
                  (unsigned long long)r.packed, r.filter.c_str());
}

ace::ArchiveEntry Entry(const fs::path& root, const std::string& name, bool folder) {
  ace::ArchiveEntry e;
  e.name = name;
  e.is_folder = folder;
  e.attributes = folder ? ace::kAttrDirectory : ace::kAttrArchive;
  if (!folder) {
    std::string path = name;
    for (char& c : path)
      if (c == '\\') c = '/';
    std::ifstream in(root / path, std::ios::binary);
    e.data.assign(std::istreambuf_iterator<char>(in), {});
  }
  return e;
}

}  // namespace

int main(int argc, char** argv) {
  const bool option = (argc > 1 && argv[1][0] == '-') || (argc > 2 && argv[2][0] == '-');
  if (argc > 3 || option) {
    std::fprintf(stderr, "usage: pack_bench [CORPUS_DIR or \"\"] [DEMO_DIR]\n");
    return 2;
  }
  const fs::path corpus = argc > 1 && *argv[1] ? argv[1] : MORVIK_CORPUS_DIR;
  const fs::path original = corpus / "ace" / "sharpcompress" / "Original";
  if (fs::exists(original)) {
    // The entries in the order the original archiver stored them.
    Measure("sharpcompress originals",
            {Entry(original, "exe", true), Entry(original, "jpg", true), Entry(original, "exe\\test.exe", false),
             Entry(original, "jpg\\test.jpg", false), Entry(original, "Tect.txt.txt", false)},
            long(fs::file_size(corpus / "ace" / "sharpcompress" / "Ace.method2-solid.ace")));
  } else {
    std::printf("corpus not found at %s\n", corpus.string().c_str());
  }
  if (argc > 2) {
    try {
      const pack::GameFolder game = pack::ReadGameFolder(argv[2]);
      Measure("demo game", game.entries, 0);
    } catch (const std::exception& e) {
      std::printf("demo game: %s\n", e.what());
      return 1;
    }
  }
  return 0;
}
