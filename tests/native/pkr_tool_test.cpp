// The pkr command as its users meet it: a message and an exit code for each
// cause, the listing, names in UTF-8, choosing entries, and existing files
// that survive an extraction.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <csignal>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "ace/encode/archive_writer.h"
#include "tools/pkr/overwrite.h"
#include "tests/native/ace_fixture.h"
#include "tests/native/file_fixture.h"
#include "tests/native/pkr_tool_fixture.h"

using namespace pkr_fixture;

namespace {

const fs::path kCorpus = fs::path(MORVIK_CORPUS_DIR) / "ace";

// A macro, since GTEST_SKIP returns from the function it stands in: it has to be expanded in the
// test's own body, ahead of the first use of the corpus.
#define REQUIRE_CORPUS() \
  if (!fs::exists(kCorpus)) GTEST_SKIP() << "corpus not found at " << kCorpus


// The archive as a later archiver version would mark it: EXTRACT_VERSION 30.
Bytes needing_version_30(Bytes archive) {
  // The prefix holds the header's CRC at byte 0 and its size at byte 2; the size counts the body
  // behind the prefix.
  const size_t body = ace::kHeaderPrefixSize, size = le::get16(&archive[2]);
  // The version byte follows three bytes of type and flags and then the signature. 30 is what the
  // message shows as ACE 3.0.
  archive[body + 3 + sizeof ace::kSignature] = 30;
  // The CRC covers the changed byte, so it is computed anew; with the old one the header would
  // count as damaged and the version would not be what is tested.
  le::put16(&archive[0], ace::header_crc(&archive[body], size));
  return archive;
}

// Every cause of failure has its own message and exit code; the message
// names the entry, or the volume looked for.
TEST_F(PkrTool, EachCauseHasItsMessageAndExitCode) {
  using namespace ace_fixture;
  const struct {
    const char* what;
    Bytes archive;
    int exit;
    // Looked for anywhere in stderr, so it may be a part of the line. The line break that ends the
    // "unknown method" message matters: it shows that no remark on the version follows there, as
    // one does under "later version".
    std::string message;
  } cases[] = {
      {"encrypted", archive({encrypted("locked.txt")}), 11, "pkr: locked.txt: encrypted: it needs a password"},
      {"unknown method", archive({unknown_method("future.bin")}), 13, "pkr: future.bin: packed with a compression method or filter pkr does not know\n"},
      {"later version", needing_version_30(archive({unknown_method("future.bin")})), 13,
       "pkr: future.bin: packed with a compression method or filter pkr does not know (the archive needs ACE 3.0 to extract)"},
      {"sound coder", archive({switching_to("song.wav", ace::kModeSound)}), 12,
       "pkr: song.wav: packed with ACE 2.0's sound or picture coder, which this version of pkr cannot decode yet"},
      {"unsafe name", archive({stored("..\\evil.txt", {'e'})}), 14,
       "pkr: ..\\evil.txt: unsafe name: it leads outside the destination folder; not extracted"},
      {"CRC", archive({wrong_crc("bad.txt")}), 9, "pkr: bad.txt: CRC error: the archive is damaged"},
      {"cut", cut_archive(), 15, "the archive is cut short"},
      {"not an archive", Bytes(100, 'x'), 3, "no ACE archive in this file"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string archive_path = write("a.ace", c.archive);
    // Nothing extracted by one case is left to count as an existing file in the next.
    fs::remove_all(dest);
    const Ran ran = pkr({"extract", archive_path, dest.string()});
    EXPECT_EQ(ran.exit, c.exit);
    EXPECT_NE(ran.err.find(c.message), std::string::npos) << ran.err;
  }
  // "..\evil.txt" taken from dest would land here, in dest's parent.
  EXPECT_FALSE(fs::exists(dir / "evil.txt"));
  const Ran missing = pkr({"test", (dir / "none.ace").string()});
  // The same exit code as for a file that is not an archive; only the message tells the two apart.
  EXPECT_EQ(missing.exit, 3);
  EXPECT_NE(missing.err.find("no such file"), std::string::npos) << missing.err;
}

TEST_F(PkrTool, AMissingVolumeIsNamed) {
  REQUIRE_CORPUS();
  // Only the first volume is copied, so the next one, split.c00, is missing from the folder where
  // pkr looks for it.
  fs::copy_file(kCorpus / "sharpcompress/Ace.store.split.ace", dir / "split.ace");
  for (const char* command : {"test", "list"}) {
    const Ran ran = pkr({command, (dir / "split.ace").string()});
    EXPECT_EQ(ran.exit, 16) << command;
    EXPECT_NE(ran.err.find("the archive goes on in volume " + (dir / "split.c00").string() + ", which is missing"),
              std::string::npos)
        << ran.err;
  }
}

// The listing of a real multi-volume archive: the archive's facts, each
// entry's fields (filters found by decoding), marks and totals.
TEST_F(PkrTool, ListShowsTheArchiveAndEveryEntry) {
  REQUIRE_CORPUS();
  // Both volumes go side by side into the scratch folder; the command is given the first and finds
  // the second itself.
  for (const char* f : {"blocked-volumes.ace", "blocked-volumes.c00"}) fs::copy_file(kCorpus / "found" / f, dir / f);
  const std::string archive = (dir / "blocked-volumes.ace").string();
  const Ran ran = pkr({"list", archive});
  EXPECT_EQ(ran.exit, 0) << ran.err;
  // Whole rows, so the column widths are checked too. The ratio is packed size over size, rounded:
  // 29192 / 65536 is 44.5%, shown as 45%, and 94055 / 303335 gives 31%. A folder has neither a
  // ratio nor a CRC.
  for (const char* expected : {
           "ACE archive made by ACE 2.0 on Win32, needs ACE 2.0 to extract; solid; multi-volume, volume 1\n",
           "Comment: no, recovery record: no, locked: no, authenticity: \"*UNREGISTERED VERSION*\"\n",
           "Date       Time     Attr          Size       Packed Ratio Method             CRC-32      Name\n",
           "2004-06-08 19:43:36 ....A        65536        29192   45% ACE2.0:3 EXE DELTA 9EBA7F9A    multivol2\\ftpdmin.exe\n",
           "2014-02-02 18:59:04 ....A         4087         4087  100% stored             8FD4B18D    multivol2\\gtkam-folder-camera.png\n",
           "2022-09-05 16:24:08 D....            0            0       folder             -           multivol2\n",
           "  + multivol2\\sdl2.m4\n", "303335        94055   31% 37 files, 4 folders\n"}) {
    EXPECT_NE(ran.out.find(expected), std::string::npos) << expected << "\n" << ran.out;
  }
  // The JSON document holds the same, and parses.
  const Ran json = pkr({"list", "--json", archive});
  EXPECT_EQ(json.exit, 0);
  std::ofstream(dir / "list.json") << json.out;
  // Python ends with a non-zero code when the document does not parse or an assert fails, and what
  // follows an assert's comma is printed as its message. The entry is found by the end of its
  // name, which spares escaping the backslash for C++, the shell and Python at once. The last
  // assert wants exactly one entry that runs on into the next volume.
  const std::string check =
      "python3 -c 'import json,sys; d=json.load(open(sys.argv[1])); e=[x for x in d[\"entries\"] if "
      "x[\"name\"].endswith(\"ftpdmin.exe\")][0]; "
      "assert (e[\"filters\"], e[\"crc32\"], e[\"packed\"], e[\"level\"]) == ([\"EXE\", \"DELTA\"], \"9EBA7F9A\", 29192, 3), e; "
      "assert d[\"archive\"][\"multi_volume\"] and d[\"archive\"][\"solid\"]; "
      "assert d[\"totals\"] == {\"files\": 37, \"folders\": 4, \"size\": 303335, \"packed\": 94055, \"ratio\": \"31%\"}, d[\"totals\"]; "
      "assert [x[\"continued_in_next\"] for x in d[\"entries\"]].count(True) == 1' " +
      quote((dir / "list.json").string());
  EXPECT_EQ(std::system(check.c_str()), 0) << json.out;
}

TEST_F(PkrTool, ListMarksEncryptedEntriesAndUnknownFilters) {
  using namespace ace_fixture;
  // The second entry's stream is complete in itself: its filters stay unknown only because of the
  // encrypted entry ahead of it, so the order of the two matters.
  StreamWriter w(true, 2);
  w.literals({'a', 'b'});
  const Ran ran = pkr({"list", write("a.ace", archive({encrypted("locked.txt"),
                                                      packed("after.txt", {'a', 'b'}, w.finish(), ace::kMethodBlocked)}))});
  // An entry that cannot be decoded is no failure for list, which marks it and goes on.
  EXPECT_EQ(ran.exit, 0);
  EXPECT_NE(ran.out.find(" *  locked.txt\n"), std::string::npos) << ran.out;
  // Solid: the entry after one that cannot be decoded cannot be either.
  EXPECT_NE(ran.out.find("ACE2.0:3 ?"), std::string::npos) << ran.out;
}

// Names or patterns choose the entries: Windows wildcards, any letter case,
// either slash.
TEST_F(PkrTool, ExtractsOnlyTheNamedEntries) {
  using namespace ace_fixture;
  const std::string archive = write("a.ace", ace_fixture::archive({stored("Docs\\Read Me.TXT", {'r'}), stored("Docs\\b.txt", {'b'}),
                                                         stored("prog.exe", {'p'}), stored("sub\\prog.exe", {'s'})}));
  // A pattern without a slash also matches in subfolders: "*.EXE" takes sub\prog.exe along with
  // prog.exe. With several patterns, an entry comes out when one of them matches.
  const struct {
    std::vector<std::string> names;
    // In byte order, as the sort below leaves them: capitals come before small letters, so
    // "Docs/Read Me.TXT" stands ahead of "Docs/b.txt".
    std::vector<std::string> extracted;
  } cases[] = {
      {{"docs/read me.txt"}, {"Docs/Read Me.TXT"}},
      {{"DOCS\\*"}, {"Docs/Read Me.TXT", "Docs/b.txt"}},
      {{"*.EXE"}, {"prog.exe", "sub/prog.exe"}},
      {{"?rog.exe", "docs/b.*"}, {"Docs/b.txt", "prog.exe", "sub/prog.exe"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.names.front());
    fs::remove_all(dest);
    std::vector<std::string> args = {"extract", archive, dest.string()};
    args.insert(args.end(), c.names.begin(), c.names.end());
    EXPECT_EQ(pkr(args).exit, 0);
    std::vector<std::string> files;
    for (auto& e : fs::recursive_directory_iterator(dest))
      if (e.is_regular_file()) files.push_back(fs::relative(e.path(), dest).generic_string());
    // A directory iterator gives its entries in no set order.
    std::sort(files.begin(), files.end());
    EXPECT_EQ(files, c.extracted);
  }
  const Ran none = pkr({"extract", archive, dest.string(), "nothing*"});
  EXPECT_EQ(none.exit, 18);
  EXPECT_NE(none.err.find("no entry matches"), std::string::npos);
}

// An existing file is replaced only when the user said so; without a
// terminal to ask on, pkr keeps it and says so.
TEST_F(PkrTool, ExistingFilesSurviveUnlessTheUserSaidOtherwise) {
  const std::string archive = write("a.ace", ace_fixture::archive({ace_fixture::stored("f.txt", text("new"))}));
  const struct {
    const char* option;
    int exit;
    const char* content;
  } cases[] = {{nullptr, 17, "old"}, {"--skip-existing", 0, "old"}, {"--overwrite", 0, "new"}};
  // Skipping on request is a success, exit code 0; keeping a file because nobody could be asked is
  // not, and gives 17, though the file is the same afterwards.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.option ? c.option : "no option");
    fs::create_directories(dest);
    // Opening the stream truncates the file, so each case starts from "old" whatever the case
    // before left.
    std::ofstream(dest / "f.txt") << "old";
    std::vector<std::string> args = {"extract", archive, dest.string()};
    if (c.option) args.insert(args.begin() + 1, c.option);
    const Ran ran = pkr(args);
    EXPECT_EQ(ran.exit, c.exit) << ran.err;
    EXPECT_EQ(fixture::ReadAll(dest / "f.txt"), c.content);
  }
  // f.txt still exists from the last case, so a run without an option meets it again.
  EXPECT_NE(pkr({"extract", archive, dest.string()}).err.find("f.txt: exists; kept (--overwrite replaces"), std::string::npos);
}

// A file whose entry fails is not left under its name, and an existing file
// of that name stays as it was.
TEST_F(PkrTool, AFailedEntryLeavesNoFileThatLooksComplete) {
  const std::string archive = write("a.ace", ace_fixture::archive({ace_fixture::wrong_crc("bad.txt", text("damaged"))}));
  // A CRC can be judged only once the last byte is decoded, so the failure comes after the data
  // has been produced.
  EXPECT_EQ(pkr({"extract", archive, dest.string()}).exit, 9);
  EXPECT_FALSE(fs::exists(dest / "bad.txt"));
  std::ofstream(dest / "bad.txt") << "old";
  // Even with --overwrite the old file may go only when its replacement is whole.
  EXPECT_EQ(pkr({"extract", "--overwrite", archive, dest.string()}).exit, 9);
  EXPECT_EQ(fixture::ReadAll(dest / "bad.txt"), "old");
  // The one file is bad.txt itself: no temporary file is left beside it.
  EXPECT_EQ(std::distance(fs::directory_iterator(dest), fs::directory_iterator()), 1);
}

// Stopped by a signal while it writes, pkr cleans up and ends by that signal:
// no file under the entry's name, nor its temporary file.
TEST_F(PkrTool, AnInterruptedExtractionLeavesNoFile) {
  // 64 MiB, to keep pkr writing long enough for the signal to reach it in the middle.
  const std::string archive = write("a.ace", ace_fixture::archive({ace_fixture::stored("big.bin", Bytes(64 << 20, 'b'))}));
  for (int signal : {SIGINT, SIGTERM}) {
    SCOPED_TRACE(signal);
    fs::remove_all(dest);
    // Started directly and not through pkr(), whose shell would stand in between: the test needs
    // pkr's own process id to signal and its own wait status.
    const pid_t child = fork();
    if (child == 0) {
      std::freopen("/dev/null", "w", stderr);
      execl(MORVIK_PKR_TOOL, "pkr", "extract", archive.c_str(), dest.c_str(), nullptr);
      // Reached only when execl fails. _exit leaves out the exit handlers and stream buffers the
      // child shares with the test program.
      _exit(127);
    }
    fs::path partial;
    bool writing = false;
    // Waits for a file with bytes in it, looking up to 5000 times with a millisecond between, so
    // at least five seconds before it gives up.
    for (int i = 0; i < 5000 && !writing; ++i) {
      std::error_code error;
      // dest may not exist yet; with an error code the iterator is then simply at its end, and the
      // loop body does not run.
      for (const auto& e : fs::directory_iterator(dest, error)) partial = e.path();
      // On failure file_size returns the largest value of its type, which is above 0 too, so the
      // error has to be checked as well.
      writing = !partial.empty() && fs::file_size(partial, error) > 0 && !error;
      if (!writing) usleep(1000);
    }
    kill(child, signal);
    int status = 0;
    waitpid(child, &status, 0);
    // Checked only after waitpid, so the child is stopped and reaped even when no file was seen.
    EXPECT_TRUE(writing);
    // Ending by the signal is not the same as exiting with a code: a calling shell can tell from
    // it that the command was interrupted.
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signal) << status;
    EXPECT_FALSE(fs::exists(partial)) << partial;
    EXPECT_TRUE(fs::is_empty(dest));
  }
}

TEST_F(PkrTool, AFullDiskStopsWithAClearMessage) {
  fs::create_directories(dest);
  // Puts a file system of 65536 bytes over dest: small.txt fits, the 200000 bytes of big.bin
  // cannot.
  const std::string mount = "mount -t tmpfs -o size=64k pkrfull " + quote(dest.string()) + " 2>/dev/null";
  if (std::system(mount.c_str()) != 0) GTEST_SKIP() << "mounting a small tmpfs is not permitted here (needs root)";
  const std::string archive = write("a.ace", ace_fixture::archive({ace_fixture::stored("small.txt", text("fits")),
                                                                    ace_fixture::stored("big.bin", Bytes(200000, 'b'))}));
  const Ran ran = pkr({"extract", archive, dest.string()});
  // The names are collected before the unmount, which discards what a tmpfs holds. The unmount in
  // turn comes before the checks and TearDown, which could not remove a folder still mounted on.
  const std::vector<std::string> left = [&] {
    std::vector<std::string> names;
    for (auto& e : fs::directory_iterator(dest)) names.push_back(e.path().filename().string());
    return names;
  }();
  std::system(("umount " + quote(dest.string())).c_str());
  EXPECT_EQ(ran.exit, 4);
  EXPECT_NE(ran.err.find("the disk is full; big.bin is not extracted"), std::string::npos) << ran.err;
  // What was written of big.bin is gone, and the entry finished before it stays.
  EXPECT_EQ(left, std::vector<std::string>{"small.txt"});
}

// Names made on a Japanese system (Shift-JIS, where a second byte may be a
// backslash) come out readable with no option; an override that cannot
// convert them keeps their bytes, with a warning.
TEST_F(PkrTool, ShiftJisNamesComeOutReadable) {
  // The last name holds the byte 0x5C three times: as second byte of its first character, as the
  // separator, and as second byte of the character before ".txt". Only the middle one may split
  // the path, so the name cannot be cut at backslash bytes without regard to the encoding.
  const struct {
    const char* utf8;
    const char* shift_jis;
  } names[] = {
      {"音楽/曲一覧.txt", "\x89\xb9\x8a\x79\\\x8b\xc8\x88\xea\x97\x97.txt"},
      {"データ/説明書.txt", "\x83\x66\x81\x5b\x83\x5e\\\x90\xe0\x96\xbe\x8f\x91.txt"},
      {"画像/背景.bmp", "\x89\xe6\x91\x9c\\\x94\x77\x8c\x69.bmp"},
      {"ソフト/表.txt", "\x83\x5c\x83\x74\x83\x67\\\x95\x5c.txt"},
  };
  std::vector<ace::ArchiveEntry> entries;
  for (const auto& n : names) {
    ace::ArchiveEntry e;
    e.name = n.shift_jis;
    // Each file holds its own name in UTF-8, so reading it back shows that the right entry landed
    // under that name.
    e.data = text(n.utf8);
    entries.push_back(e);
  }
  const std::string archive = write("jp.ace", ace::write_archive(entries));
  const Ran ran = pkr({"extract", archive, dest.string()});
  EXPECT_EQ(ran.exit, 0) << ran.err;
  for (const auto& n : names) EXPECT_EQ(fixture::ReadAll(dest / n.utf8), n.utf8) << n.utf8;
  // The listing keeps the archive's backslash as separator, where extraction makes folders.
  EXPECT_NE(pkr({"list", archive}).out.find("ソフト\\表.txt"), std::string::npos);

  fs::remove_all(dest);
  // ASCII has no characters for bytes from 0x80 up, so the names cannot be converted. That costs a
  // warning, not the files: the exit code stays 0.
  const Ran raw = pkr({"extract", "--names", "ASCII", archive, dest.string()});
  EXPECT_EQ(raw.exit, 0);
  EXPECT_NE(raw.err.find("warning: "), std::string::npos);
  // The bytes as stored, still split into folder and file at the separator.
  EXPECT_TRUE(fs::exists(dest / "\x89\xb9\x8a\x79" / "\x8b\xc8\x88\xea\x97\x97.txt"));
  // An unknown code page is refused outright, with no fallback to another.
  EXPECT_EQ(pkr({"list", "--names", "NO-SUCH-CODE-PAGE", archive}).exit, 2);
}

// On a terminal pkr asks; "all" and "none" answer the questions after.
TEST(PkrOverwrite, AsksOnATerminal) {
  using Answer = pkrtool::OverwritePolicy::Answer;
  // Four lines for four questions, but "maybe" is not an answer, so "a" uses up two of them. "all"
  // is then read for "c" and nothing is left for "d": only the remembered answer can settle it.
  char replies[] = "maybe\ny\nno\nall\n";
  // One less than the array's size leaves out the closing zero byte, so the input ends after the
  // last line break.
  std::FILE* in = fmemopen(replies, sizeof replies - 1, "r");
  std::FILE* out = std::tmpfile();
  pkrtool::OverwritePolicy policy(pkrtool::OverwritePolicy::Choice::kAsk, true, in, out);
  EXPECT_EQ(policy.ask("a"), Answer::kReplace);  // after one reply it does not take
  EXPECT_EQ(policy.ask("b"), Answer::kKeep);
  EXPECT_EQ(policy.ask("c"), Answer::kReplace);
  EXPECT_EQ(policy.ask("d"), Answer::kReplace);  // all
  std::fclose(in);
  // "o" stands for none. It is the only line, so the answers for "b" and "c" cannot come from the
  // input.
  char none[] = "o\n";
  in = fmemopen(none, sizeof none - 1, "r");
  pkrtool::OverwritePolicy declining(pkrtool::OverwritePolicy::Choice::kAsk, true, in, out);
  EXPECT_EQ(declining.ask("a"), Answer::kKeep);
  EXPECT_EQ(declining.ask("b"), Answer::kKeep);  // none, without asking again
  EXPECT_EQ(declining.ask("c"), Answer::kKeep);
  std::fclose(in);
  // A new temporary file is empty: the first read meets the end of input.
  pkrtool::OverwritePolicy ended(pkrtool::OverwritePolicy::Choice::kAsk, true, std::tmpfile(), out);
  EXPECT_EQ(ended.ask("a"), Answer::kQuit);  // end of input: no answer
  // Quitting for want of an answer does not count as a file kept without asking.
  EXPECT_FALSE(ended.kept_unasked());
  std::fclose(out);
}

}  // namespace
