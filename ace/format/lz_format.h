// The stream format of ACE's LZ77 coder (compression type 1) and of ACE 2.0's
// blocked coder (type 2), as the reader and the writer both follow it. Each
// rule here has been seen in archives made by the original archiver; where a
// value is only believed, the comment says so.
#pragma once

#include <bit>
#include <cstdint>

namespace ace {

// Width tables (huffman.h): the highest symbol sent, the lower and upper
// width, the widths of the code that sends widths, zero runs.
inline constexpr unsigned kHighestSymbolBits = 9;
inline constexpr unsigned kLowerWidthBits = 4;
inline constexpr unsigned kUpperWidthBits = 4;
inline constexpr unsigned kWidthWidthBits = 3;
inline constexpr unsigned kZeroRunBits = 4;
inline constexpr unsigned kShortestZeroRun = 4;
inline constexpr unsigned kMaxCodeWidth = 11;   // main and length codes
inline constexpr unsigned kWidthCodeWidth = 7;  // the code that sends widths
inline constexpr unsigned kMaxSymbols = 1u << kHighestSymbolBits;

// Main code symbols:
//   0..255    a literal byte
//   256..259  a match at the k-th most recent distance (k = s - 256); that
//             distance moves to the front of the history
//   260..282  a match at a new distance with b = s - 260 bits: b < 2 gives
//             b itself, else (1 << (b - 1)) + READ(b - 1); it enters the history
//   283       ACE 2.0 only: a mode switch, READ(8) = the new mode
// Every match is followed by a length symbol (after any distance bits); the
// match is that symbol plus its bonus long, and copies from distance + 1 back.
inline constexpr unsigned kLiteralSymbols = 256;
inline constexpr unsigned kHistorySymbols = 4;
inline constexpr unsigned kDistanceSymbols = 23;
inline constexpr unsigned kFirstHistorySymbol = kLiteralSymbols;
inline constexpr unsigned kFirstDistanceSymbol = kLiteralSymbols + kHistorySymbols;
inline constexpr unsigned kMainSymbolsV1 = kFirstDistanceSymbol + kDistanceSymbols;  // 283
inline constexpr unsigned kModeSymbol = kMainSymbolsV1;
inline constexpr unsigned kMainSymbolsV2 = kMainSymbolsV1 + 1;
inline constexpr unsigned kLengthSymbols = 256;
inline constexpr unsigned kSymbolCountBits = 15;  // main symbols until the next tables

// The distance class b of a new distance, and the bits sent below its top one.
constexpr unsigned distance_class(uint32_t distance) { return distance < 2 ? distance : unsigned(std::bit_width(distance)); }
constexpr unsigned distance_extra_bits(unsigned distance_class) { return distance_class < 2 ? 0 : distance_class - 1; }
inline constexpr unsigned kMaxDistanceBits = distance_extra_bits(kDistanceSymbols - 1);

// What a match adds to its length symbol: 2, one more past distance 255 and
// another past 8191 for a new distance; 2 for the two most recent distances
// of the history and 3 for the older two.
constexpr unsigned new_distance_bonus(uint32_t distance) { return 2 + (distance > 255) + (distance > 8191); }
constexpr unsigned history_bonus(unsigned k) { return k < 2 ? 2 : 3; }
// The longest match one symbol sends: the highest length symbol and its bonus.
constexpr unsigned longest_new_distance_match(uint32_t distance) { return kLengthSymbols - 1 + new_distance_bonus(distance); }
constexpr unsigned longest_history_match(unsigned k) { return kLengthSymbols - 1 + history_bonus(k); }
inline constexpr unsigned kMaxMatchLength = longest_new_distance_match(~0u);
static_assert(kMaxMatchLength >= longest_history_match(kHistorySymbols - 1));

// The history of the four most recent distances starts as four zeros with
// every entry, solid or not: a solid entry keeps only the dictionary. The
// history is kept most recent first: a match at its k-th distance moves that
// one to the front, the ones before it one place back; a new distance enters
// at the front and the oldest leaves.
template <typename Distances>
constexpr void history_reuse(Distances& history, unsigned k) {
  const uint32_t distance = history[k];
  for (; k > 0; --k) history[k] = history[k - 1];
  history[0] = distance;
}
template <typename Distances>
constexpr void history_enter(Distances& history, uint32_t distance) {
  history_reuse(history, kHistorySymbols - 1);
  history[0] = distance;
}

// ACE 2.0 modes: after the mode switch symbol, MODE(8) and its parameters.
//   0 LZ77   plain output from here on
//   1 DELTA  DISTANCE(8) LENGTH(17): the next LENGTH bytes of output are one
//            DELTA block (filters.h); the archiver switches back to 0 after it
//   2 EXE    EXE_MODE(8): the output up to the next switch or the entry's end
//            went through the EXE transform (filters.h), positions counted
//            from the entry's start. EXE_MODE 1 (32-bit code): E8 with a
//            32-bit operand, E9 with a 16-bit one; EXE_MODE 0 (16-bit code):
//            E8 and E9 each with a 16-bit operand. Both seen in archives of
//            the original archiver; other values have not been.
//   4        what the archiver uses for a 16-bit mono WAV file: a coder of
//            its own, read from the one real sample (ace/decode/sound-coder.md has
//            the evidence). What that sample shows: six width tables in the
//            LZ77 format, then a 15-bit field of unknown use. The output
//            bytes alternate between two channels (even and odd positions),
//            each byte predicted by the previous one of its channel (0 at
//            first) and sent as a residual r, folded to u = r >= 0 ? 2r :
//            -2r - 1. Each channel has three codes: code 0 for its first
//            byte (and, by a rule not found yet, in quiet passages), symbol
//            32 + u; code 1, the usual one, 32 + u or, below 32, a run of s +
//            1 zero residuals; code 2 for the byte after a run, u alone. Until
//            the choice between codes 0 and 1 is known, such entries cannot
//            be decoded; 3, 5 and 6 are believed to be the coder's variants.
//   7 PIC    believed to be the picture coder; not seen (media.h has what we
//            believe of its layout)
// The archiver decides modes per 2 KB of input: its switches fall on such
// boundaries, and it sends a switch to 0 and a new one at the same position.
enum Mode : uint8_t {
  kModeLz77 = 0,
  kModeDelta = 1,
  kModeExe = 2,
  kModeSoundFirst = 3,
  kModeSound = 4,
  kModeSoundLast = 6,
  kModePic = 7,
};
inline constexpr unsigned kModeBits = 8;
inline constexpr unsigned kDeltaDistanceBits = 8;
inline constexpr unsigned kDeltaLengthBits = 17;
inline constexpr unsigned kExeModeBits = 8;
inline constexpr unsigned kExe16Bit = 0;   // E8 and E9, 16-bit operands
inline constexpr unsigned kExeWithE9 = 1;  // E8 32-bit, E9 16-bit operands

}  // namespace ace
