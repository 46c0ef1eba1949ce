/*
 * Synthesizes the demo's music and read-me in memory and returns them as paths with bytes.
 * DemoGameFiles renders each entry of Voices once into a bank keyed by sample name; for each entry
 * of Songs it then composes four patterns, copies the named samples out of the bank and hands the
 * module to WriteItModule. Randomness comes from Noise generators with fixed seeds, one per voice
 * and one per song. The output therefore depends on the number and order of draws, and on the
 * position of entries in both tables.
 */
#include "demo/demo_game.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <map>
#include <memory>
#include <numbers>

#include "tools/common/cp1250.h"
#include "tools/morvik-pack/it_writer.h"
#include "platform/little_endian.h"

namespace pack {
namespace {

constexpr double kTau = 2 * std::numbers::pi;
constexpr double kMiddleC = 261.6256;

// Deterministic noise, so that every build writes the same files.
class Noise {
 public:
  explicit Noise(uint32_t seed) : state_(seed * 2654435761u + 1) {}
  double Next() {  // -1 .. 1
    state_ = state_ * 1664525u + 1013904223u;
    // Reading the state as signed makes the top bit the sign; dividing by 2^31 gives -1 up to just
    // below 1, never 1 itself.
    return int32_t(state_) / 2147483648.0;
  }

 private:
  uint32_t state_;
};

// A synthesized instrument: `wave` gives the signal at point n (-1 .. 1).
struct Voice {
  const char* dosName;
  const char* title;
  bool is16Bit;
  uint32_t points;
  uint32_t period;  // points per cycle of the C-5 tone; 0 for unpitched sounds
  std::function<double(uint32_t n, Noise& noise)> wave;
  bool loop = false;
};

// Calls the wave with n rising from 0, one call per point, which Pluck depends on. The wave and
// the hiss draw from the same generator, so an extra draw in a wave changes the hiss too.
ItSample Render(const Voice& v, uint32_t seed) {
  ItSample s;
  s.dosName = v.dosName;
  s.title = v.title;
  s.is16Bit = v.is16Bit;
  // The rate at which one period lasts as long as a cycle of middle C: 64 points give 261.6256 *
  // 64, rounded to 16744 Hz. Unpitched sounds use 16000, the rate the drum formulas divide by.
  s.c5Speed = v.period ? uint32_t(std::lround(kMiddleC * v.period)) : 16000;
  Noise noise(seed);
  for (uint32_t n = 0; n < v.points; ++n) {
    const double x = std::clamp(v.wave(n, noise), -1.0, 1.0);
    // A little hiss, as in sampled recordings.
    const double hiss = noise.Next() * (v.is16Bit ? 0.0015 : 0.004);
    if (v.is16Bit) {
      le::append16(s.data, uint16_t(int16_t(std::lround(std::clamp(x + hiss, -1.0, 1.0) * 32000))));
    } else {
      s.data.push_back(uint8_t(int8_t(std::lround(std::clamp(x + hiss, -1.0, 1.0) * 120))));
    }
  }
  // The loop covers about the last quarter, in whole cycles so that the base wave has the same
  // phase at both ends. The flute's 30000 points of period 64 hold 468 cycles: the loop ends at
  // 29952 and starts 117 cycles earlier, at 22464. A looped voice needs at least one full cycle,
  // or the unsigned subtraction would wrap.
  if (v.loop && v.period) {
    s.loop = true;
    const uint32_t cycles = v.points / v.period;
    s.loopEnd = cycles * v.period;
    s.loopBegin = s.loopEnd - std::max(1u, cycles / 4) * v.period;
  }
  return s;
}

// Linear rise over `attack` points, times an exponential fall that runs from the first point; a
// decay of 0 holds the level after the rise. The rise starts at 0, which the clap uses to keep its
// second burst silent up to point 600.
double Envelope(uint32_t n, uint32_t attack, double decayPerPoint) {
  const double rise = n < attack ? double(n) / attack : 1.0;
  return rise * std::exp(-decayPerPoint * n);
}

double Phase(uint32_t n, uint32_t period) { return std::fmod(double(n) / period, 1.0); }
double Saw(double phase) { return 2 * phase - 1; }
double Square(double phase, double duty = 0.5) { return phase < duty ? 0.8 : -0.8; }

// Karplus-Strong plucked string, for the string instruments.
std::function<double(uint32_t, Noise&)> Pluck(uint32_t period, double damping) {
  // Copies of the returned function share this one history through the pointer. Each call appends
  // one value, so n must start at 0 and grow by 1, and a wave can be rendered only once; Voices
  // builds new ones on each call.
  auto line = std::make_shared<std::vector<double>>();
  return [=](uint32_t n, Noise& noise) {
    if (n < period) {
      line->push_back(noise.Next() * 0.8);
      return line->back();
    }
    // Averaging two neighbours from one period back smooths the noise a little more each round, so
    // the high partials fade first; damping below 1 sets how fast the rest dies. The period must
    // be at least 2, or the second index would reach the value not yet added.
    const double v = damping * 0.5 * ((*line)[n - period] + (*line)[n - period + 1]);
    line->push_back(v);
    return v;
  };
}

std::vector<Voice> Voices() {
  return {
      {"KICK.RAW", "Kick drum", false, 6000, 0,
       [](uint32_t n, Noise&) { return std::sin(kTau * 60 * n / 16000.0 * (1 + 3 * std::exp(-double(n) / 400.0))) * Envelope(n, 10, 0.0008); }},
      {"SNARE.RAW", "Snare", false, 7000, 0,
       [](uint32_t n, Noise& r) { return (0.7 * r.Next() + 0.3 * std::sin(kTau * 190 * n / 16000.0)) * Envelope(n, 5, 0.0009); }},
      {"HIHAT.RAW", "Closed hat", false, 3000, 0,
       [](uint32_t n, Noise& r) { return r.Next() * Envelope(n, 2, 0.0025); }},
      {"CLAP.RAW", "Hand clap", false, 5000, 0,
       [](uint32_t n, Noise& r) { return r.Next() * (Envelope(n, 5, 0.004) + 0.6 * Envelope(n > 600 ? n - 600 : 0, 5, 0.0015)); }},
      {"BASS.RAW", "Synth bass", true, 24000, 64,
       [](uint32_t n, Noise&) { return 0.9 * Saw(Phase(n, 64)) * (0.6 + 0.4 * Envelope(n, 30, 0.0004)); }, true},
      {"PAD.RAW", "Warm pad", true, 48000, 64,
       [](uint32_t n, Noise&) {
         return 0.3 * (Saw(Phase(n, 64)) + Saw(std::fmod(n / 63.7, 1.0)) + Saw(std::fmod(n / 64.3, 1.0))) * Envelope(n, 4000, 0);
       }, true},
      {"LEAD.RAW", "Square lead", false, 16000, 32,
       [](uint32_t n, Noise&) { return Square(Phase(n, 32), 0.3 + 0.1 * std::sin(n / 2000.0)); }, true},
      {"BELL.RAW", "FM bell", true, 32000, 64,
       [](uint32_t n, Noise&) {
         const double t = double(n) / 64;
         // The modulator runs at 3.5 times the carrier, which puts partials between the harmonics.
         // Its depth decays from 2.5, so the tone starts bright and ends close to a plain sine.
         return std::sin(kTau * t + 2.5 * std::exp(-double(n) / 9000.0) * std::sin(kTau * 3.5 * t)) * Envelope(n, 20, 0.00012);
       }},
      {"CHOIR.RAW", "Aah choir", true, 40000, 64,
       [](uint32_t n, Noise&) {
         double v = 0;
         for (int h = 1; h <= 6; ++h) v += std::sin(kTau * h * (n / 64.0) * (1 + 0.003 * std::sin(n / 900.0))) / (h * h);
         return 0.7 * v * Envelope(n, 3000, 0);
       }, true},
      {"HARP.RAW", "Harp", false, 20000, 64, Pluck(64, 0.998)},
      {"STRINGS.RAW", "String section", true, 44000, 64,
       [](uint32_t n, Noise&) {
         return 0.25 * (Saw(std::fmod(n / 64.0, 1.0)) + Saw(std::fmod(n / 64.2, 1.0)) + Saw(std::fmod(n / 63.8, 1.0)) +
                        Saw(std::fmod(n / 32.05, 1.0))) * Envelope(n, 5000, 0);
       }, true},
      {"TIMPANI.RAW", "Timpani", false, 12000, 0,
       [](uint32_t n, Noise& r) { return (std::sin(kTau * 98 * n / 16000.0) + 0.2 * r.Next()) * Envelope(n, 30, 0.0003); }},
      {"SITAR.RAW", "Sitar", false, 24000, 64, Pluck(64, 0.9995)},
      {"OUD.RAW", "Oud", true, 20000, 64, Pluck(64, 0.997)},
      {"PIANO.RAW", "Electric piano", true, 36000, 64,
       [](uint32_t n, Noise&) {
         const double t = n / 64.0;
         return (0.8 * std::sin(kTau * t) + 0.3 * std::sin(kTau * 2 * t) * std::exp(-double(n) / 3000.0)) * Envelope(n, 8, 0.00009);
       }},
      {"SAX.RAW", "Saxophone", false, 18000, 32,
       [](uint32_t n, Noise& r) { return 0.8 * std::tanh(3 * std::sin(kTau * n / 32.0 * (1 + 0.004 * std::sin(n / 700.0)))) * 0.7 + 0.05 * r.Next(); }, true},
      {"FLUTE.RAW", "Bamboo flute", true, 30000, 64,
       [](uint32_t n, Noise& r) { return (0.8 * std::sin(kTau * n / 64.0 * (1 + 0.005 * std::sin(n / 800.0))) + 0.04 * r.Next()) * Envelope(n, 1500, 0); }, true},
      {"TABLA.RAW", "Tabla", false, 9000, 0,
       [](uint32_t n, Noise&) { return std::sin(kTau * 180 * n / 16000.0 * (1 + 0.5 * std::exp(-double(n) / 800.0))) * Envelope(n, 8, 0.0006); }},
      {"GONG.RAW", "Gong", true, 60000, 0,
       [](uint32_t n, Noise& r) {
         double v = 0;
         // The partials spread unevenly, at 95.9, 243.6, 443.1 Hz and so on, instead of at
         // multiples of one pitch, which makes the sound metallic.
         for (int k = 1; k <= 7; ++k) v += std::sin(kTau * n * (70.0 * (k + 0.37 * k * k)) / 16000.0) / k;
         return 0.5 * (v + 0.05 * r.Next()) * Envelope(n, 200, 0.00007);
       }},
      {"ORGAN.RAW", "Drawbar organ", false, 16000, 64,
       [](uint32_t n, Noise&) {
         const double t = n / 64.0;
         return 0.45 * (std::sin(kTau * t) + 0.6 * std::sin(kTau * 2 * t) + 0.4 * std::sin(kTau * 4 * t));
       }, true},
      {"SPACE.RAW", "Space drone", true, 64000, 64,
       [](uint32_t n, Noise&) {
         return 0.6 * std::sin(kTau * n / 64.0 + 3 * std::sin(n / 4000.0) * std::sin(kTau * n / 128.0)) * Envelope(n, 8000, 0);
       }, true},
      {"LASER.RAW", "Laser zap", false, 8000, 0,
       [](uint32_t n, Noise&) { return Square(std::fmod(n * (0.08 - n * 0.000009), 1.0)) * Envelope(n, 5, 0.0004); }},
  };
}

// The song of one module: its tempo, scale and which voices play which part.
struct Song {
  // The same ten modules as contract::kRepairedModules, apart from slashes and letter case; keep
  // the two lists in step.
  const char* path;
  const char* title;
  uint8_t tempo;
  std::vector<int> scale;  // semitones above the root
  int root;                // note number of the key
  // Six names, in the order of the sample numbers Compose writes: 1 and 2 drums, 3 bass, 4 melody,
  // 5 held chord, 6 accent. Each must be a dosName from Voices, or bank.at throws.
  std::vector<const char*> voices;  // drums, hat, bass, lead, pad/extra...
};

std::vector<Song> Songs() {
  const std::vector<int> major = {0, 2, 4, 5, 7, 9, 11}, minor = {0, 2, 3, 5, 7, 8, 10};
  return {
      {"Musics/Menu.IT", "Morvik - Menu", 118, major, 48, {"KICK.RAW", "HIHAT.RAW", "BASS.RAW", "HARP.RAW", "CHOIR.RAW", "PAD.RAW"}},
      {"Musics/Intro.it", "Morvik - Intro", 96, minor, 45, {"TIMPANI.RAW", "CLAP.RAW", "BASS.RAW", "STRINGS.RAW", "PAD.RAW", "BELL.RAW"}},
      {"Themes/Egypt/Music_1.it", "Egypt I", 110, {0, 1, 4, 5, 7, 8, 10}, 50, {"KICK.RAW", "SNARE.RAW", "BASS.RAW", "SITAR.RAW", "OUD.RAW", "GONG.RAW"}},
      {"Themes/Egypt/MUSIC_2.IT", "Egypt II", 124, {0, 1, 4, 5, 7, 8, 10}, 52, {"KICK.RAW", "HIHAT.RAW", "BASS.RAW", "OUD.RAW", "SITAR.RAW", "PAD.RAW"}},
      {"Themes/City/music_1.IT", "City I", 132, {0, 3, 5, 6, 7, 10}, 43, {"KICK.RAW", "CLAP.RAW", "BASS.RAW", "SAX.RAW", "PIANO.RAW", "ORGAN.RAW"}},
      {"Themes/City/Music_2.it", "City II", 100, {0, 3, 5, 6, 7, 10}, 48, {"KICK.RAW", "SNARE.RAW", "BASS.RAW", "PIANO.RAW", "ORGAN.RAW", "HIHAT.RAW"}},
      {"Themes/INDIAN/music_1.it", "India I", 90, {0, 1, 4, 6, 7, 9, 11}, 50, {"TABLA.RAW", "HIHAT.RAW", "BASS.RAW", "FLUTE.RAW", "SITAR.RAW", "GONG.RAW"}},
      {"Themes/INDIAN/Music_2.IT", "India II", 112, {0, 2, 4, 7, 9}, 47, {"TABLA.RAW", "SNARE.RAW", "BASS.RAW", "FLUTE.RAW", "PAD.RAW", "BELL.RAW"}},
      {"Themes/space/music_1.it", "Space I", 140, {0, 2, 4, 6, 8, 10}, 45, {"KICK.RAW", "LASER.RAW", "BASS.RAW", "LEAD.RAW", "SPACE.RAW", "ORGAN.RAW"}},
      {"Themes/space/MUSIC_2.it", "Space II", 128, {0, 2, 4, 6, 8, 10}, 48, {"KICK.RAW", "HIHAT.RAW", "BASS.RAW", "BELL.RAW", "SPACE.RAW", "LEAD.RAW"}},
  };
}

int ScaleNote(const Song& song, int degree) {
  const int size = int(song.scale.size());
  // Rounds down for negative degrees too, where plain division would round towards zero and leave
  // a negative index. In a seven-note scale degree 8 is octave 1, index 1; degree -1 is octave -1,
  // index 6.
  const int octave = degree >= 0 ? degree / size : -((-degree + size - 1) / size);
  return song.root + 12 * octave + song.scale[size_t(degree - octave * size)];
}

// Four patterns: drums on channels 0 and 1, a bass line, a melody, a held
// chord voice and an accent voice; varied by a seed of the song's own.
std::vector<ItPattern> Compose(const Song& song, uint32_t seed) {
  Noise rng(seed);
  // Gives 0 to n - 1. Each call advances the generator, so adding, removing or reordering draws
  // changes the rest of the song.
  auto pick = [&](int n) { return int((rng.Next() + 1) / 2 * n) % n; };
  std::vector<ItPattern> patterns(4);
  // Scale degrees of the four chords: the root, then 3 to 5, 4 or 5, and 1 to 4. Braced
  // initializers run left to right, so the draw order is fixed.
  const int progression[4] = {0, pick(3) + 3, pick(2) + 4, pick(4) + 1};
  for (size_t p = 0; p < patterns.size(); ++p) {
    ItPattern& pat = patterns[p];
    for (uint8_t row = 0; row < 64; ++row) {
      // Each chord lasts 16 rows, and each pattern starts one chord later: pattern 1 plays entries
      // 1, 2, 3, 0.
      const int chord = progression[(row / 16 + p) % 4];
      if (row % 8 == 0 || (p > 0 && row % 16 == 10)) pat.cells.push_back({row, 0, 60, 1, 64});
      if (row % 8 == 4) pat.cells.push_back({row, 0, 60, 2, 56});
      if (row % 2 == 0 && p != 0) pat.cells.push_back({row, 1, 60, 2, uint8_t(row % 4 ? 28 : 44)});
      // The bass alternates: an octave below the chord's note on rows 0, 8, 16, at its own pitch
      // on rows 4, 12, 20.
      if (row % 4 == 0) pat.cells.push_back({row, 2, ScaleNote(song, chord) - 12 + (row % 8 ? 12 : 0), 3, 60});
      if (p >= 1 && row % 2 == 0 && pick(3) != 0) {
        pat.cells.push_back({row, 3, ScaleNote(song, chord + pick(5) + 7), 4, uint8_t(40 + pick(24))});
      }
      if (row % 16 == 0) {
        for (uint8_t k = 0; k < 2; ++k) pat.cells.push_back({row, uint8_t(4 + k), ScaleNote(song, chord + 2 * k + 2), 5, 36});
      }
      if (row == 60 && p == 3) pat.cells.push_back({row, 6, ScaleNote(song, chord + 4), 6, 50});
      if (row == 63 && p == 3) pat.cells.push_back({row, 4, ItCell::kNoteOff, 0, ItCell::kNoVolume});
    }
  }
  return patterns;
}

std::string ReadMe() {
  return Cp1250FromUtf8(
      "Mor-vik\r\n"
      "=======\r\n"
      "\r\n"
      "Köszönjük, hogy telepítetted a Mor-vik játékot!\r\n"
      "\r\n"
      "Indítás: a Start menü Morvik csoportjában a „Mor-vik” ikonnal, vagy az\r\n"
      "asztalon, ha a telepítéskor kérted.\r\n"
      "\r\n"
      "Beállítások: az „Indítási opciók” ikon elindítja a beállító programot\r\n"
      "(Setup.exe), amely a játék mappájába menti a választott beállításokat.\r\n"
      "\r\n"
      "Eltávolítás: az „Eltávolítás” ikon törli a játék fájljait és az ikonokat.\r\n"
      "\r\n"
      "Zene: a játék tíz zenéje Impulse Tracker modul; a hangmintákat a telepítő\r\n"
      "a Samples mappából tölti vissza a modulokba.\r\n"
      "\r\n"
      "Ez a bemutató változat: a játék helyén egy egyszerű ablak jelenik meg.\r\n"
      "Jó szórakozást kívánunk!\r\n");
}

}  // namespace

std::vector<DemoFile> DemoGameFiles() {
  std::map<std::string, ItSample> bank;
  uint32_t seed = 1;
  for (const Voice& v : Voices()) bank[v.dosName] = Render(v, seed++);

  std::vector<DemoFile> files;
  uint32_t songSeed = 100;
  for (const Song& song : Songs()) {
    ItModule m;
    m.title = song.title;
    m.tempo = song.tempo;
    m.patterns = Compose(song, songSeed++);
    // Pattern 0 is played once as an opening, then 1 to 3 twice.
    m.orders = {0, 1, 2, 3, 1, 2, 3};
    for (const char* name : song.voices) m.samples.push_back(bank.at(name));
    files.push_back({song.path, WriteItModule(m)});
  }
  const std::string readMe = ReadMe();
  files.push_back({"olvassel.txt", ace::Bytes(readMe.begin(), readMe.end())});
  return files;
}

}  // namespace pack
