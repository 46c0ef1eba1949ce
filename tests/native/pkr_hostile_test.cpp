// pkr against archives made to mislead it: names that would drive the
// terminal, sizes that run past the end of a volume, and destinations with
// files and links planted where pkr writes.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/native/ace_fixture.h"
#include "tests/native/file_fixture.h"
#include "tests/native/pkr_tool_fixture.h"

using namespace pkr_fixture;

namespace {

// A byte or character a terminal acts on: C0 controls but the line break,
// DEL, C1 controls, zero-width and bidi format characters.
bool HasRawControl(const std::string& s) {
  for (size_t i = 0; i < s.size(); ++i) {
    const unsigned char c = s[i], next = i + 1 < s.size() ? s[i + 1] : 0, third = i + 2 < s.size() ? s[i + 2] : 0;
    if ((c < 0x20 && c != '\n') || c == 0x7F || (c == 0xC2 && next >= 0x80 && next <= 0x9F)) return true;
    if (c == 0xE2 && next == 0x80 && ((third >= 0x8B && third <= 0x8F) || (third >= 0xAA && third <= 0xAE))) return true;
    if (c == 0xE2 && next == 0x81 && third >= 0xA6 && third <= 0xA9) return true;
  }
  return false;
}

size_t Lines(const std::string& s) { return size_t(std::count(s.begin(), s.end(), '\n')); }

// Each name is shown escaped wherever it reaches the terminal: the listing,
// test's lines, the messages of a refused or an existing file. The listing
// keeps one line per entry, and the JSON gives the name back exactly.
TEST_F(PkrTool, NamesReachTheTerminalEscaped) {
  using namespace ace_fixture;
  const struct {
    const char* what;
    std::string stored, shown;
  } cases[] = {
      {"erased back over", "invoice.pdf.exe\b\b\b\b\x1b[K", "invoice.pdf.exe\\x08\\x08\\x08\\x08\\x1B[K"},
      {"line above erased", "\x1b[1A\x1b[2Kfake", "\\x1B[1A\\x1B[2Kfake"},
      {"forged line", "a\n2025-01-01 00:00:00 ....A 1 1 100% stored 00000000    b", "a\\x0A2025-01-01"},
      {"return, bell, DEL", "ok\rbad\x07\x7f", "ok\\x0Dbad\\x07\\x7F"},
      {"C1 control", "csi\xc2\x9b" "31m", "csi\\u009B31m"},
      {"bidi override", "evil\xe2\x80\xaetxt.exe", "evil\\u202Etxt.exe"},
      {"isolate and zero width", "a\xe2\x81\xa6" "b\xe2\x80\x8b", "a\\u2066b\\u200B"},
      {"backslash before x", "dir\\x41", "dir\\\\x41"},
      {"folder", "dir\\file.txt", "dir\\file.txt"},
  };
  const Ran plain = pkr({"list", write("plain.ace", archive({stored("n", {'x'}), stored("readme.txt", {'r'})}, 0))});
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string path = write("a.ace", archive({stored(c.stored, {'x'}), stored("readme.txt", {'r'})}, 0));
    fs::remove_all(dest);
    std::vector<Ran> runs;
    for (const char* command : {"list", "test", "extract", "extract"}) {
      std::vector<std::string> args = {command, "--names", "UTF-8", path};
      if (command[0] == 'e') args.push_back(dest.string());
      runs.push_back(pkr(args));
    }
    for (const Ran& ran : runs) EXPECT_FALSE(HasRawControl(ran.out + ran.err)) << ran.out << ran.err;
    EXPECT_NE(runs[0].out.find("    " + c.shown), std::string::npos) << runs[0].out;
    EXPECT_EQ(Lines(runs[0].out), Lines(plain.out));
    EXPECT_NE(runs[1].out.find("ok  " + c.shown), std::string::npos) << runs[1].out;
    // Refused as unsafe the first time, or kept as existing the second.
    EXPECT_NE(runs[3].err.find("pkr: " + c.shown), std::string::npos) << runs[3].err;
    const Ran json = pkr({"list", "--json", "--names", "UTF-8", path});
    EXPECT_FALSE(HasRawControl(json.out)) << json.out;
    std::ofstream(dir / "list.json") << json.out;
    std::ofstream(dir / "name") << c.stored;
    const std::string check = "python3 -c 'import json,sys; d=json.load(open(sys.argv[1])); "
                              "assert d[\"entries\"][0][\"name\"] == open(sys.argv[2], newline=\"\").read()' " +
                              quote((dir / "list.json").string()) + " " + quote((dir / "name").string());
    EXPECT_EQ(std::system(check.c_str()), 0) << json.out;
  }
}

// A size that runs past the end of a volume is a cut archive, not its end:
// list, list --json, test and extract all stop there, with the same exit
// code, and none of them reaches the entry behind it.
TEST_F(PkrTool, EveryCommandSeesTheSameEntries) {
  using namespace ace_fixture;
  const uint16_t volumes = ace::kMainMultiVolume;
  Entry running_on = stored("readme.txt", text("read me"));
  running_on.packed_size = 7 + 5000;
  Entry claiming_4gb = stored("big.bin", text("big"));
  claiming_4gb.packed_size = 0xFFFFFFFF;
  Bytes unknown_4gb = archive({stored("readme.txt", text("read me"))}, volumes);
  const Bytes unknown = unknown_header(0xFFFFFFF0);
  unknown_4gb.insert(unknown_4gb.end(), unknown.begin(), unknown.end());
  const struct {
    const char* what;
    Bytes first, second;  // the second volume: empty for none
  } cases[] = {
      {"data past the volume's end", archive({running_on}, volumes), archive({stored("payload.exe", {'p'})}, volumes, 1)},
      {"unknown header claiming 4 GB", unknown_4gb, archive({stored("payload.exe", {'p'})}, volumes, 1)},
      {"stored entry claiming 4 GB", archive({claiming_4gb, stored("payload.exe", {'p'})}, 0), {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(dest);
    fs::remove(dir / "set.c00");
    const std::string first = write("set.ace", c.first);
    if (!c.second.empty()) write("set.c00", c.second);
    for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
             {"list", first}, {"list", "--json", first}, {"test", first}, {"extract", first, dest.string()}}) {
      SCOPED_TRACE(args[0] + " " + args[1]);
      const Ran ran = pkr(args);
      EXPECT_EQ(ran.exit, 15) << ran.err;
      EXPECT_NE(ran.err.find("cut short"), std::string::npos) << ran.err;
      EXPECT_EQ((ran.out + ran.err).find("payload.exe"), std::string::npos) << ran.out << ran.err;
    }
    EXPECT_FALSE(fs::exists(dest / "payload.exe"));
  }
}

// What is planted in the destination stays as it is, and what it points to:
// pkr writes each file under a temporary name it made itself, and removes
// only that.
TEST_F(PkrTool, PlantedFilesAndLinksAreNeitherWrittenNorRemoved) {
  using namespace ace_fixture;
  const fs::path outside = dir / "outside.txt";
  enum Plant { kHardLink, kSymlink };
  const struct {
    const char* what;
    const char* planted;
    Plant kind;
    Bytes archive;
    std::vector<std::string> options;
    int exit;
    const char* a;  // what dest/a holds afterwards; null: nothing
  } cases[] = {
      {"hard link at the old temporary name", "a.pkr-partial", kHardLink, archive({stored("a", text("new"))}), {}, 0, "new"},
      {"the same, the entry failing", "a.pkr-partial", kHardLink, archive({wrong_crc("a")}), {}, 9, nullptr},
      {"symbolic link as the entry's name", "a", kSymlink, archive({stored("a", text("new"))}), {"--overwrite"}, 0, "new"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(dest);
    fs::create_directories(dest);
    std::ofstream(outside) << "precious";
    if (c.kind == kHardLink) fs::create_hard_link(outside, dest / c.planted);
    else fs::create_symlink(outside, dest / c.planted);
    std::vector<std::string> args = {"extract"};
    args.insert(args.end(), c.options.begin(), c.options.end());
    args.insert(args.end(), {write("a.ace", c.archive), dest.string()});
    EXPECT_EQ(pkr(args).exit, c.exit);
    EXPECT_EQ(fixture::ReadAll(outside), "precious");
    if (c.a) EXPECT_EQ(fixture::ReadAll(dest / "a"), c.a);
    if (c.a) EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(dest / "a")));
    if (c.kind == kHardLink) EXPECT_TRUE(fs::exists(dest / c.planted));
  }
  // A folder planted as a link to one outside: nothing is written through it.
  fs::remove_all(dest);
  fs::create_directories(dest);
  fs::create_directories(dir / "elsewhere");
  fs::create_directory_symlink(dir / "elsewhere", dest / "sub");
  EXPECT_EQ(pkr({"extract", write("a.ace", archive({stored("sub\\x", text("x"))})), dest.string()}).exit, 5);
  EXPECT_TRUE(fs::is_empty(dir / "elsewhere"));
}

// pkr's temporary names can be foreseen; links planted under the first ones
// it tries are passed over, and kept.
TEST_F(PkrTool, TemporaryNamesTakenAlreadyArePassedOver) {
  const std::string archive = write("a.ace", ace_fixture::archive({ace_fixture::stored("a", text("new"))}));
  const fs::path outside = dir / "outside.txt";
  std::ofstream(outside) << "precious";
  fs::create_directories(dest);
  int gate[2];
  ASSERT_EQ(pipe(gate), 0);
  const pid_t child = fork();
  if (child == 0) {
    char go;
    close(gate[1]);
    if (read(gate[0], &go, 1) != 1) _exit(126);
    std::freopen("/dev/null", "w", stderr);
    execl(MORVIK_PKR_TOOL, "pkr", "extract", archive.c_str(), dest.c_str(), nullptr);
    _exit(127);
  }
  char hex[32];
  std::snprintf(hex, sizeof hex, "%x", unsigned(child));
  const std::string prefix = std::string(".pkr-") + hex + ".";
  fs::create_hard_link(outside, dest / (prefix + "1"));
  fs::create_symlink(dir / "made-through-a-link", dest / (prefix + "2"));
  close(gate[0]);
  EXPECT_EQ(::write(gate[1], "g", 1), 1);
  close(gate[1]);
  int status = 0;
  waitpid(child, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  EXPECT_EQ(fixture::ReadAll(dest / "a"), "new");
  EXPECT_EQ(fixture::ReadAll(outside), "precious");
  EXPECT_FALSE(fs::exists(dir / "made-through-a-link"));
  EXPECT_TRUE(fs::exists(dest / (prefix + "1")));
  EXPECT_TRUE(fs::is_symlink(dest / (prefix + "2")));
}

// The temporary name does not grow with the entry's: names up to the longest
// a folder takes come out, and an entry named like an old temporary file
// stands beside the one it was named after.
TEST_F(PkrTool, LongNamesAndTemporaryLookingNamesComeOut) {
  using namespace ace_fixture;
  const std::string longest(255, 'n'), shorter(244, 's');
  const std::string archive = write("a.ace", ace_fixture::archive({stored("a.pkr-partial", text("first")),
                                                                   stored("a", text("second")),
                                                                   stored(longest, text("255")),
                                                                   stored(shorter, text("244"))}));
  EXPECT_EQ(pkr({"extract", archive, dest.string()}).exit, 0);
  EXPECT_EQ(fixture::ReadAll(dest / "a.pkr-partial"), "first");
  EXPECT_EQ(fixture::ReadAll(dest / "a"), "second");
  EXPECT_EQ(fixture::ReadAll(dest / longest), "255");
  EXPECT_EQ(fixture::ReadAll(dest / shorter), "244");
  EXPECT_EQ(std::distance(fs::directory_iterator(dest), fs::directory_iterator()), 4);
}

}  // namespace
