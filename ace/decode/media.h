// The PIC block (mode 7) of ACE 2.0's blocked coder, as we believe it to be:
// no archive of the original archiver with a picture block has been seen, so
// this layout is unconfirmed, and our writer never sends it. Unlike DELTA and
// EXE, it is a coder of its own: after the mode switch symbol and its mode
// byte, the stream carries one block in the layout below instead of LZ77
// symbols; the block's bytes go into the dictionary like any other output,
// and LZ77 decoding then goes on with its current tables and symbol count
// (the switch symbol itself counted as one symbol).
//
// Residuals: each byte is predicted and the difference sent: taken as a
// signed 8-bit number r it is folded to u = r >= 0 ? 2r : -2r - 1, and u is
// sent as its class, the bit length of u (0..8), Huffman-coded, followed by
// the class - 1 bits of u below its top bit (none for classes 0 and 1).
//
// PIC block:
//   ROW(16)     bytes per image row, 1 or more
//   PLANES(2)   bytes per pixel - 1 (interleaved planes)
//   LENGTH(17)  bytes the block produces
//   two width tables over 9 class symbols: context 0, then context 1
//   one residual per byte. For byte i, with x = i mod ROW, its neighbours in
//   the block are a = byte i - PLANES (left, when x >= PLANES), b = byte
//   i - ROW (up, when i >= ROW), c = byte i - ROW - PLANES (up-left, when
//   both), each 0 when missing. Prediction (median edge detector): min(a, b)
//   when c >= max(a, b), max(a, b) when c <= min(a, b), else a + b - c.
//   Context 1 when |a - c| + |b - c| > 16, else 0.
#pragma once

#include <cstdint>

#include "ace/decode/bitreader.h"
#include "ace/format/status.h"

namespace ace {

// Decodes one block into the circular `window` (size mask + 1) from
// `position` on, reading its parameters first; `room` caps the bytes it may
// produce (the rest of the entry). `produced` gets the block's length.
Status decode_pic(BitReader& bits, uint8_t* window, uint32_t mask, uint64_t position, uint64_t room,
                  uint32_t& produced);

}  // namespace ace
