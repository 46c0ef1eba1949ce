// Times the music repair of the demo game: the ten modules with their sample
// data zero-filled get their raw sample files written back, as the installer
// does after extraction. Beside it, for scale, writing the same ten finished
// modules as plain files. Prints the median of several runs of each.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "modules/restore_samples.h"
#include "demo/demo_game.h"
#include "tools/morvik-pack/sample_strip.h"
#include "contract/installer.h"

namespace fs = std::filesystem;

namespace {

// The installer's own spelling of the modules; the demo stores other cases.

void WriteFile(const fs::path& path, const ace::Bytes& data) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(data.data()), data.size());
}

template <typename Work>
double MedianMilliseconds(int runs, Work work) {
  std::vector<double> times;
  for (int i = 0; i < runs; ++i) {
    const auto start = std::chrono::steady_clock::now();
    work();
    times.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
  }
  std::sort(times.begin(), times.end());
  return times[times.size() / 2];
}

}  // namespace

int main() {
  const fs::path root = fs::temp_directory_path() / "morvik-repair-bench";
  fs::remove_all(root);

  struct Module {
    fs::path path;
    ace::Bytes stripped, original;
  };
  std::vector<Module> modules;
  pack::SampleStore samples;
  for (const pack::DemoFile& file : pack::DemoGameFiles()) {
    if (file.path.find(".txt") != std::string::npos) continue;
    modules.push_back({root / "game" / file.path, samples.Strip(file.data, file.path), file.data});
  }
  uint64_t sampleBytes = 0;
  for (const pack::SampleFile& sample : samples.Files()) {
    WriteFile(root / "game" / "Samples" / sample.name, sample.data);
    sampleBytes += sample.data.size();
  }

  const std::string folder = (root / "game").string();
  const int runs = 21;
  // Each run starts from the stripped modules; writing them back is not timed.
  std::vector<double> repairs;
  for (int i = 0; i < runs; ++i) {
    for (const Module& m : modules) WriteFile(m.path, m.stripped);
    const auto start = std::chrono::steady_clock::now();
    for (const char* module : contract::kRepairedModules) RestoreModuleSamples(folder + "\\samples\\", folder + module);
    repairs.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
  }
  std::sort(repairs.begin(), repairs.end());
  const double repair = repairs[repairs.size() / 2];

  for (const Module& m : modules) {
    std::ifstream in(m.path, std::ios::binary);
    ace::Bytes restored((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (restored != m.original) {
      std::fprintf(stderr, "repair_bench: %s did not come back whole\n", m.path.c_str());
      return 1;
    }
  }
  const double copy = MedianMilliseconds(runs, [&] {
    for (const Module& m : modules) WriteFile(root / "copy" / m.path.filename(), m.original);
  });

  uint64_t moduleBytes = 0;
  for (const Module& m : modules) moduleBytes += m.original.size();
  std::printf("modules: %zu (%llu bytes), sample files: %zu (%llu bytes)\n", modules.size(),
              static_cast<unsigned long long>(moduleBytes), samples.Files().size(),
              static_cast<unsigned long long>(sampleBytes));
  std::printf("repair of the ten modules: %.2f ms (median of %d)\n", repair, runs);
  std::printf("plain write of the same modules: %.2f ms (median of %d), ratio %.1f\n", copy, runs, repair / copy);
  fs::remove_all(root);
  return 0;
}
