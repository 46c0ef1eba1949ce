// The ACE 2.0 filters on the writing side: each turns an entry's bytes into a
// form LZ77 packs better and names the mode switches that make the reader
// undo it.
#pragma once

#include <string>
#include <vector>

#include "pack/ace/lz_encoder.h"
#include "pack/bytes.h"

namespace pack {

inline constexpr uint8_t kModeLz77 = 0, kModeDelta = 1, kModeExe = 2, kModeSound = 3, kModePic = 4;
inline constexpr size_t kMaxDeltaBlock = (1u << 17) - 1;

struct Filtered {
  Bytes data;                        // what LZ77 sees
  std::vector<ModeSwitch> switches;  // positions relative to the entry's start
  std::string name;                  // for reports: "", "delta/2" ...
};

// DELTA: blocks of at most kMaxDeltaBlock bytes, each split into `distance`
// channels (bytes i, i + distance, ...) stored one after the other as the
// differences between neighbours of the channel, the first against zero.
Filtered DeltaFilter(const Bytes& data, unsigned distance);

// EXE: the 32-bit operand after each E8 byte (x86 call) gets the byte's
// position in the entry added, so that calls to one target look alike; with
// `withE9` also the 16-bit operand after each E9 byte (jump) the position's
// low 16 bits. A converted operand is skipped; an opcode whose operand would
// run past the end stays as it is.
Filtered ExeFilter(const Bytes& data, bool withE9);

// SOUND: audio samples (8- or 16-bit little-endian, 1..4 interleaved
// channels) coded by the reader's own predictor: per channel the best of
// three polynomial predictions by a decaying score, the residuals folded and
// sent as a Huffman-coded bit length plus the bits below the top one. Blocks
// of at most kMaxDeltaBlock bytes; the bytes themselves stay as they are in
// the dictionary.
Filtered SoundFilter(const Bytes& data, unsigned channels, bool is16Bit);

// PIC: the image rows in data[offset, offset + size) (`row` bytes each,
// `planes` interleaved bytes per pixel), each byte predicted from its left,
// upper and upper-left neighbours (median edge detector), the residuals sent
// with one of two codes by how busy the neighbourhood is. Blocks of whole rows.
Filtered PicFilter(const Bytes& data, size_t offset, size_t size, unsigned row, unsigned planes);

// Picks the filter that packs `data` smallest, trying each on the entry alone;
// SOUND and PIC (for uncompressed BMP pictures) only when `withMedia`.
Filtered ChooseFilter(const Bytes& data, bool withMedia = false);

}  // namespace pack
