// The tools' read-back: an archive that does not come back exactly, entry for
// entry, is refused with the entry named, and never takes the output's name.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <random>

#include <unistd.h>

#include "ace/encode/archive_writer.h"
#include "tools/common/output_file.h"
#include "tools/common/read_back.h"

namespace {

namespace fs = std::filesystem;
using ace::Bytes;
using ace::EntryReport;

Bytes Noise(size_t size, uint32_t seed) {
  std::mt19937 rng(seed);
  Bytes b(size);
  for (uint8_t& x : b) x = uint8_t(rng() % 16);  // compressible, so a flipped byte lands in coded data
  return b;
}

std::vector<ace::ArchiveEntry> Entries() {
  std::vector<ace::ArchiveEntry> entries(3);
  entries[0].name = "Data";
  entries[0].is_folder = true;
  entries[1].name = "Data\\first.bin";
  entries[1].data = Noise(20000, 1);
  entries[2].name = "Data\\second.bin";
  entries[2].data = Noise(30000, 2);
  return entries;
}

struct Written {
  fs::path file;
  uint64_t start;
  std::vector<EntryReport> report;
};

// The archive after a stub of `start` bytes, as morvik-pack writes an installer.
Written Write(uint64_t start) {
  Written w{fs::temp_directory_path() / ("read_back_" + std::to_string(getpid()) + ".exe"), start, {}};
  const Bytes archive = ace::write_archive(Entries(), {}, &w.report);
  std::ofstream out(w.file, std::ios::binary);
  out << std::string(start, 'M');
  out.write(reinterpret_cast<const char*>(archive.data()), std::streamsize(archive.size()));
  return w;
}

void FlipByte(const fs::path& file, uint64_t at) {
  std::fstream f(file, std::ios::binary | std::ios::in | std::ios::out);
  f.seekg(std::streamoff(at));
  const char c = char(f.get() ^ 0x5A);
  f.seekp(std::streamoff(at));
  f.put(c);
}

TEST(ReadBack, RefusesWhatDoesNotComeBackAndNamesTheEntry) {
  struct Case {
    const char* what;
    std::function<void(Written&)> spoil;
    const char* said;  // in the message; empty: the archive is accepted
  };
  const Case cases[] = {
      {"as written", [](Written&) {}, ""},
      {"a byte of the last entry's data changed",
       [](Written& w) { FlipByte(w.file, fs::file_size(w.file) - w.report[2].packed / 2); }, "Data\\second.bin"},
      {"an entry recorded under another name", [](Written& w) { w.report[1].name = "Data\\other.bin"; },
       "Data\\other.bin"},
      {"an entry recorded with another CRC", [](Written& w) { w.report[1].crc ^= 1; }, "Data\\first.bin"},
      {"an entry recorded but not in the archive",
       [](Written& w) { w.report.push_back({"Data\\third.bin", 1, 1, "", false, 0}); }, "third.bin is missing"},
      {"an entry in the archive that was not recorded", [](Written& w) { w.report.pop_back(); }, "more entries"},
      {"the archive looked for at the wrong place", [](Written& w) { w.start += 3; }, "main header"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Written w = Write(4096);
    c.spoil(w);
    std::string said;
    try {
      pack::ReadBack(w.file, w.start, w.report);
    } catch (const pack::ReadBackError& e) {
      said = e.what();
    }
    fs::remove(w.file);
    if (*c.said == 0) {
      EXPECT_EQ(said, "");
    } else {
      EXPECT_NE(said.find(c.said), std::string::npos) << said;
      EXPECT_NE(said.find("internal fault"), std::string::npos) << said;
    }
  }
}

// The output keeps its name only when the check passes; a refused one leaves
// neither the output nor its temporary file.
TEST(ReadBack, ARefusedOutputLeavesNothing) {
  const fs::path folder = fs::temp_directory_path() / ("read_back_out_" + std::to_string(getpid()));
  fs::create_directories(folder);
  const fs::path path = folder / "setup.exe";
  for (const bool refuse : {false, true}) {
    SCOPED_TRACE(refuse ? "refused" : "accepted");
    bool checked = false;
    try {
      pack::OutputFile out(path, pack::Existing::kReplace);
      out.Stream() << "archive";
      out.Commit([&](const fs::path& written) {
        checked = fs::file_size(written) == 7;
        if (refuse) throw pack::ReadBackError("refused");
      });
    } catch (const pack::ReadBackError&) {
    }
    EXPECT_TRUE(checked);
    EXPECT_EQ(fs::exists(path), !refuse);
    EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator()), refuse ? 0 : 1);
    fs::remove(path);
  }
  fs::remove_all(folder);
}

}  // namespace
