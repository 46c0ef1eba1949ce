// pkr on damaged archives: each intact entry comes out, each lost one is
// named with its own cause, and bytes after the archive are not damage.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "tests/native/ace_fixture.h"
#include "tests/native/file_fixture.h"
#include "tests/native/pkr_tool_fixture.h"

using namespace pkr_fixture;

namespace {

using ace_fixture::Bytes;
using ace_fixture::Entry;

void Append(Bytes& to, const Bytes& more) { to.insert(to.end(), more.begin(), more.end()); }

// An archive written header by header; `damage` spoils the HEAD_CRC of the
// headers it names, `junk` goes in before the entry it names.
Bytes Archive(const std::vector<Entry>& entries, uint16_t flags, const std::string& damage = "",
              const std::map<std::string, Bytes>& junk = {}) {
  Bytes out = ace_fixture::main_header(flags);
  for (const Entry& e : entries) {
    if (auto j = junk.find(e.name); j != junk.end()) Append(out, j->second);
    Bytes h = ace_fixture::file_header(e);
    if (e.name == damage) h[0] ^= 0x5A;
    Append(out, h);
    Append(out, e.packed);
  }
  return out;
}

// A solid archive whose middle entry fails at its first symbol, and whose
// last entry copies the first one's bytes from where the archiver had them,
// behind the middle entry's 50.
std::vector<Entry> SolidAcrossAFailure() {
  ace_fixture::StreamWriter broken(true, 3);
  broken.mode(200);
  ace_fixture::StreamWriter copy(true, 1);
  copy.match(11 + 50 - 1, 11);
  return {ace_fixture::stored("a.txt", text("first entry")),
          ace_fixture::packed("b.txt", Bytes(50, 'q'), broken.finish(), ace::kMethodBlocked, true),
          ace_fixture::packed("c.txt", text("first entry"), copy.finish(), ace::kMethodBlocked, true)};
}

// Stray bytes, then an entry whose header fails its CRC: the reader passes
// over both.
Bytes FakeEntry() {
  Bytes out = text("garbage!");
  Bytes h = ace_fixture::file_header(ace_fixture::stored("fake.txt", text("fake")));
  h[0] ^= 0x5A;
  Append(out, h);
  Append(out, text("fake"));
  return out;
}

std::vector<Entry> Three() {
  return {ace_fixture::stored("a.txt", text("first entry")), ace_fixture::stored("b.txt", text("second entry")),
          ace_fixture::stored("c.txt", text("third entry"))};
}

// One damaged entry costs only itself, in a solid archive as in one that is
// not, and the report blames it, not its neighbour.
TEST_F(PkrTool, DamagedEntryCostsOnlyItself) {
  std::vector<Entry> bad_crc = Three();
  bad_crc[1].crc = 0x12345678;
  const struct {
    const char* what;
    Bytes archive;
    std::vector<std::string> out;  // the files that come out
    std::string blamed;            // "NAME: message" on stderr
  } cases[] = {
      {"data CRC", Archive(bad_crc, 0), {"a.txt", "c.txt"}, "b.txt: CRC error"},
      {"data CRC, solid", Archive(bad_crc, ace::kMainSolid), {"a.txt", "c.txt"}, "b.txt: CRC error"},
      {"stream, solid", Archive(SolidAcrossAFailure(), ace::kMainSolid), {"a.txt", "c.txt"}, "b.txt: "},
      {"header of the middle entry", Archive(Three(), 0, "b.txt"), {"a.txt", "c.txt"}, "b.txt: damaged header (at byte"},
      {"header of the last entry", Archive(Three(), 0, "c.txt"), {"a.txt", "b.txt"}, "c.txt: damaged header (at byte"},
      {"header of the first entry", Archive(Three(), ace::kMainSolid, "a.txt"), {"b.txt", "c.txt"},
       "a.txt: damaged header (at byte"},
      {"bytes between entries", Archive(Three(), 0, "", {{"b.txt", text("garbage!")}}), {"a.txt", "b.txt", "c.txt"},
       "a.ace: damaged header (at byte"},
      {"a damaged header among them", Archive(Three(), 0, "", {{"b.txt", FakeEntry()}}), {"a.txt", "b.txt", "c.txt"},
       "a.ace: damaged header (at byte"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string path = write("a.ace", c.archive);
    fs::remove_all(dest);
    const Ran test = pkr({"test", path}), extract = pkr({"extract", path, dest.string()}), list = pkr({"list", path});
    EXPECT_EQ(test.exit, 9);
    EXPECT_EQ(extract.exit, 9);
    EXPECT_NE(extract.err.find(c.blamed), std::string::npos) << extract.err;
    EXPECT_NE(test.err.find(c.blamed), std::string::npos) << test.err;
    for (const std::string& name : c.out) {
      EXPECT_NE(test.out.find("ok  " + name), std::string::npos) << test.out;
      EXPECT_TRUE(fs::exists(dest / name)) << name;
      EXPECT_EQ(extract.err.find(name + ":"), std::string::npos) << extract.err;
    }
    // One failure, said once: nothing passed over is taken for another.
    size_t said = 0;
    for (size_t at = 0; (at = extract.err.find("damaged header", at)) != std::string::npos; ++at) ++said;
    EXPECT_EQ(said, c.blamed.find("damaged header") != std::string::npos ? 1u : 0u) << extract.err;
    size_t files = 0;
    for (const auto& f : fs::directory_iterator(dest)) files += f.is_regular_file();
    EXPECT_EQ(files, c.out.size());
    // A damaged header is one list sees too; a data CRC is not its concern.
    if (c.blamed.find("header") != std::string::npos) {
      EXPECT_EQ(list.exit, 9);
      EXPECT_NE(list.err.find(c.blamed), std::string::npos) << list.err;
    }
  }
}

// Bytes after the last entry that hold no header are a warning, however
// many; an archive that ends inside an entry or a header is still cut short.
TEST_F(PkrTool, BytesAfterTheArchiveAreNotDamage) {
  const Bytes whole = Archive(Three(), 0);
  Bytes inside_data(whole.begin(), whole.end() - 3), inside_header = Archive({Three()[0], Three()[1]}, 0);
  const Bytes last_header = ace_fixture::file_header(Three()[2]);
  inside_header.insert(inside_header.end(), last_header.begin(), last_header.begin() + 12);
  const struct {
    const char* what;
    Bytes tail;
    int exit;
    std::string message;
  } cases[] = {
      {"one byte", Bytes(1, 0), 0, "1 byte after the end of the archive"},
      {"three bytes", text("abc"), 0, "3 bytes after the end of the archive"},
      {"four zero bytes", Bytes(4, 0), 0, "4 bytes after the end of the archive"},
      {"a kilobyte of zeros", Bytes(1024, 0), 0, "1024 bytes after the end of the archive"},
      {"text", text("\n-- signature --\n"), 0, "17 bytes after the end of the archive"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Bytes bytes = whole;
    Append(bytes, c.tail);
    const std::string path = write("t.ace", bytes);
    fs::remove_all(dest);
    for (const Ran& ran : {pkr({"list", path}), pkr({"test", path}), pkr({"extract", path, dest.string()})}) {
      EXPECT_EQ(ran.exit, c.exit) << ran.err;
      EXPECT_NE(ran.err.find(c.message), std::string::npos) << ran.err;
    }
    EXPECT_EQ(fixture::ReadAll(dest / "c.txt"), "third entry");
  }
  for (const auto& [what, bytes] : {std::pair{"inside the data", inside_data}, {"inside a header", inside_header}}) {
    SCOPED_TRACE(what);
    const std::string path = write("cut.ace", bytes);
    for (const Ran& ran : {pkr({"list", path}), pkr({"test", path}), pkr({"extract", path, dest.string()})}) {
      EXPECT_EQ(ran.exit, 15) << ran.err;
      EXPECT_NE(ran.err.find("cut short"), std::string::npos) << ran.err;
      EXPECT_EQ(ran.err.find("after the end"), std::string::npos) << ran.err;
    }
  }
}

// A sweep of byte flips over an archive of the original archiver: every
// entry whose header and data the flip missed comes out exact, and every
// entry that does not come out is named.
TEST_F(PkrTool, FlipSweepSavesEveryIntactEntry) {
  const fs::path original = fs::path(MORVIK_CORPUS_DIR) / "ace/sharpcompress/Ace.method2.ace";
  const std::string bytes_text = fixture::ReadAll(original);
  const Bytes bytes(bytes_text.begin(), bytes_text.end());
  ASSERT_EQ(pkr({"extract", original.string(), (dir / "ref").string()}).exit, 0);
  // Where each file's header and data lie (the archive is not solid).
  struct Span {
    std::string name;
    size_t from, to;
  };
  std::vector<Span> spans;
  size_t at = 4 + le::get16(bytes.data() + 2);
  while (at + 4 < bytes.size()) {
    const uint8_t* h = bytes.data() + at + 4;
    const size_t size = le::get16(bytes.data() + at + 2), packed = le::get32(h + 3);
    const std::string name(reinterpret_cast<const char*>(h + 31), le::get16(h + 29));
    if (!(le::get32(h + 15) & ace::kAttrDirectory)) spans.push_back({name, at, at + 4 + size + packed});
    at += 4 + size + packed;
  }
  ASSERT_EQ(spans.size(), 3u);
  unsigned flips = 0;
  for (size_t flip = 97; flip < bytes.size(); flip += 199, ++flips) {
    SCOPED_TRACE("byte " + std::to_string(flip));
    Bytes damaged = bytes;
    damaged[flip] ^= 0xFF;
    const std::string path = write("flip.ace", damaged);
    fs::remove_all(dest);
    const Ran ran = pkr({"extract", path, dest.string()});
    EXPECT_TRUE(ran.exit == 0 || ran.exit == 9) << ran.err;
    for (const Span& s : spans) {
      std::string shown = s.name;
      for (char& c : shown) c = c == '\\' ? '/' : c;
      const bool hit = flip >= s.from && flip < s.to;
      const bool out = fs::exists(dest / shown);
      if (out) EXPECT_EQ(fixture::ReadAll(dest / shown), fixture::ReadAll(dir / "ref" / shown)) << s.name;
      if (!hit) EXPECT_TRUE(out) << s.name << " lost: " << ran.err;
      if (!out) EXPECT_NE(ran.err.find(s.name + ":"), std::string::npos) << s.name << " not named: " << ran.err;
      if (out) EXPECT_EQ(ran.err.find(s.name + ":"), std::string::npos) << s.name << " blamed: " << ran.err;
    }
  }
  EXPECT_GE(flips, 300u);
}

}  // namespace
