// Writes the fuzzers' seed inputs: small archives and streams of our own that
// reach every part of the format (stored, LZ77, each ACE 2.0 mode, solid
// entries, folders, several volumes' worth of flags).
#include <algorithm>
#include <cstdio>
#include <string>

#include "tests/native/ace_fixture.h"

using namespace ace_fixture;

namespace {

void save(const std::string& path, const Bytes& data) {
  if (FILE* f = std::fopen(path.c_str(), "wb")) {
    std::fwrite(data.data(), 1, data.size(), f);
    std::fclose(f);
  }
}

Bytes text(size_t size) {
  Bytes b;
  const char* words[] = {"morvik ", "install ", "\xE8\x10\x20\x30\x40", "setup ", "\n"};
  for (size_t i = 0; b.size() < size; ++i) {
    const char* w = words[(i * 7 + i / 3) % 5];
    b.insert(b.end(), w, w + std::strlen(w));
  }
  b.resize(size);
  return b;
}

// A stream that sends `data` as literals with a few matches mixed in.
Bytes stream(const Bytes& data, bool blocked, std::initializer_list<std::pair<unsigned, std::vector<std::pair<uint32_t, unsigned>>>> modes = {}) {
  StreamWriter w(blocked, uint32_t(data.size() + modes.size()));
  for (auto& [m, params] : modes) w.mode(m, params);
  w.literals(data);
  return w.finish();
}

// The writer's inputs (see writer_fuzz.cpp): many small entries of runs, the
// shape whose matches end with their entry, at a fast, the default and the
// best level; and one entry of each shape and filter.
void writer_seeds(const std::string& dir) {
  uint32_t random = 5;
  auto next = [&] { return uint8_t((random = random * 1103515245u + 12345u) >> 16); };
  for (uint8_t level : {0, 2, 5}) {
    Bytes input = {level};
    while (input.size() < 12000) {
      const uint8_t size = uint8_t(1 + next() % 120);
      input.insert(input.end(), {3, size});
      for (unsigned i = 0; i < size && i < 64; ++i) input.push_back(next());
    }
    save(dir + "/runs_level" + std::to_string(level), input);
  }
  Bytes shapes = {5};
  for (uint8_t kind = 0; kind < 0x40; ++kind) {
    shapes.insert(shapes.end(), {kind, 0x81});
    for (unsigned i = 0; i < 64; ++i) shapes.push_back(next());
  }
  save(dir + "/shapes", shapes);
}

// The fast writer target's inputs (see writer_fuzz.cpp): at each level a
// total of 2 to 32 KB, a dictionary and a chunk of its own, then entries of
// every kind, source and scale of size.
void writer_fast_seeds(const std::string& dir) {
  uint32_t random = 7;
  auto next = [&] { return uint8_t((random = random * 1103515245u + 12345u) >> 16); };
  for (uint8_t level = 0; level <= 5; ++level) {
    Bytes input = {uint8_t(level | 8 << level % 4), uint8_t(level | level << 4)};
    for (unsigned entry = 0; entry < 48; ++entry) {
      const uint8_t kind = next();
      input.push_back(kind);
      if (kind & 0x40) input.push_back(next());
      input.push_back(next());
      for (unsigned i = 0; i < 64; ++i) input.push_back(next());
    }
    save(dir + "/mixed_level" + std::to_string(level), input);
  }
  // A 64 KB dictionary (the decoder's smallest window) wrapped over by noise,
  // then echoes of the stream from around the dictionary's size: just out of
  // reach, at its very end and a few bytes short of it.
  // 128 KB in all at level 1 (the fuzzer dwells on this seed: at level 5 or
  // 256 KB its runs would take a good part of a second); one small entry first.
  Bytes wrapped = {1 | 16 << 3, 6 | 8 << 4, 0x04, 0x40 | 4};
  for (unsigned i = 0; i < 64; ++i) wrapped.push_back(next());
  wrapped.insert(wrapped.end(), {0x44, 2, 0xC0 | 17});  // 68 KB of noise
  for (unsigned i = 0; i < 64; ++i) wrapped.push_back(next());
  for (uint8_t far : {12, 16, 17, 18, 20, 23, 24, 30}) {
    wrapped.insert(wrapped.end(), {0x44, uint8_t(far << 2 | 1), 0x80 | 8});  // 2 KB each
    for (unsigned i = 0; i < 64; ++i) wrapped.push_back(next());
  }
  save(dir + "/wrapped_level1", wrapped);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3 || argc > 5) {
    std::fprintf(stderr, "usage: make_seeds DECODER_DIR EXTRACT_DIR [WRITER_DIR [WRITER_FAST_DIR]]\n");
    return 2;
  }
  const std::string decoder = argv[1], extract = argv[2];
  if (argc >= 4) writer_seeds(argv[3]);
  if (argc == 5) writer_fast_seeds(argv[4]);
  const Bytes t = text(700);

  const struct {
    const char* name;
    uint8_t method_byte;
    Bytes stream;
  } streams[] = {
      {"lz77", 0x0A << 1, stream(t, false)},
      {"blocked", 1 | 0x0A << 1, stream(t, true)},
      {"exe", 1 | 0x0A << 1, stream(t, true, {{2, {{1, 8}}}})},
      {"delta", 1 | 0x0A << 1, stream(t, true, {{1, {{4, 8}, {600, 17}}}})},
      {"small_dictionary", 1, stream(t, true)},
  };
  for (const auto& s : streams) {
    Bytes input = {s.method_byte, uint8_t(t.size()), uint8_t(t.size() >> 8), 0};
    input.insert(input.end(), s.stream.begin(), s.stream.end());
    save(decoder + "/" + s.name, input);
  }

  // Past the window's first fill (twice the dictionary of 2^15 bytes), then
  // on around it: long matches at distances up to the dictionary's end.
  {
    constexpr unsigned kMatches = 3000;
    StreamWriter w(true, uint32_t(t.size() + kMatches));
    w.literals(t);
    uint32_t size = uint32_t(t.size());
    for (unsigned i = 0; i < kMatches; ++i) {
      const uint32_t distance = std::min<uint32_t>(size - 1, (i * 2654435761u) >> (17 + i % 15));
      const unsigned length = std::min(70 + (i * 37) % 190, ace::kLengthSymbols - 1 + ace::new_distance_bonus(distance));
      w.match(distance, length);
      size += length;
    }
    Bytes input = {1 | 5 << 1, uint8_t(size), uint8_t(size >> 8), uint8_t(size >> 16)};
    const Bytes packed_stream = w.finish();
    input.insert(input.end(), packed_stream.begin(), packed_stream.end());
    save(decoder + "/past_first_fill", input);
  }

  StreamWriter matches(false, 4);
  matches.literals({'a', 'b'});
  matches.match(1, 6);
  matches.repeat(0, 3);
  const Bytes m = {'a', 'b', 'a', 'b', 'a', 'b', 'a', 'b', 'a', 'b', 'a'};

  save(extract + "/stored", archive({folder("dir"), stored("dir\\a.txt", t), stored("b.bin", {1, 2, 3})}));
  save(extract + "/lz77", archive({packed("a.txt", t, stream(t, false), ace::kMethodLz77),
                                   packed("m.txt", m, matches.finish(), ace::kMethodLz77, true)}));
  save(extract + "/modes", archive({packed("x.exe", t, stream(t, true, {{2, {{0, 8}}}}), ace::kMethodBlocked),
                                    packed("d.wav", t, stream(t, true, {{1, {{2, 8}, {100, 17}}}}), ace::kMethodBlocked, true)}));
  save(extract + "/names", archive({stored("..\\up", {'u'}), stored("C:\\abs", {'c'}), stored("ok\\x", {'x'})}));
  auto locked = stored("locked", {'l'});
  locked.flags |= ace::kFilePassword;
  save(extract + "/locked", archive({locked}, ace::kMainSolid | ace::kMainMultiVolume));
  Bytes sfx(64, 'M');
  const Bytes plain = archive({stored("s.txt", {'s'})});
  sfx.insert(sfx.end(), plain.begin(), plain.end());
  save(extract + "/sfx", sfx);
  return 0;
}
