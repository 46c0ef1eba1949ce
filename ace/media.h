// The SOUND (mode 3) and PIC (mode 4) blocks of ACE 2.0's blocked coder. Unlike
// DELTA and EXE, these are coders of their own: after the mode switch symbol
// and its mode byte, the stream carries one block in the layout below instead
// of LZ77 symbols; the block's bytes go into the dictionary like any other
// output, and LZ77 decoding then goes on with its current tables and symbol
// count (the switch symbol itself counted as one symbol).
//
// Residuals. Both coders predict each value and send the difference: the
// difference modulo 2^B (B = 8 or 16, the value width) taken as a signed number
// r is folded to u = r >= 0 ? 2r : -2r - 1, and u is sent as its class, the
// bit length of u (0..B), Huffman-coded, followed by the class - 1 bits of u
// below its top bit (none for classes 0 and 1).
//
// SOUND block:
//   FORMAT(8)   bits 0-1: channels - 1 (samples interleaved); bit 2: 16-bit
//               little-endian samples (else 8-bit); other bits 0
//   LENGTH(17)  bytes the block produces
//   a width table over 17 class symbols (as LZ77 sends its codes)
//   one residual per sample; sample n belongs to channel n mod channels. When
//   LENGTH leaves half a 16-bit sample at the end, that byte follows as READ(8).
//   Each channel keeps its last three samples s1, s2, s3 (0 at the block's
//   start) and three predictors, modulo 2^B: P0 = s1, P1 = 2 s1 - s2,
//   P2 = 3 s1 - 3 s2 + s3. It uses the one with the lowest score (the first of
//   equals); every score starts at 0 and after each sample becomes
//   score - (score >> 4) + |sample - P| (the difference modulo 2^B as a signed
//   number).
//
// PIC block:
//   ROW(16)     bytes per image row, 1 or more
//   PLANES(2)   bytes per pixel - 1 (interleaved planes)
//   LENGTH(17)  bytes the block produces
//   two width tables over 9 class symbols: context 0, then context 1
//   one residual per byte, 8-bit. For byte i, with x = i mod ROW, its
//   neighbours in the block are a = byte i - PLANES (left, when x >= PLANES),
//   b = byte i - ROW (up, when i >= ROW), c = byte i - ROW - PLANES (up-left,
//   when both), each 0 when missing. Prediction (median edge detector):
//   min(a, b) when c >= max(a, b), max(a, b) when c <= min(a, b), else
//   a + b - c. Context 1 when |a - c| + |b - c| > 16, else 0.
#pragma once

#include <cstdint>

#include "ace/bitreader.h"
#include "ace/status.h"

namespace ace {

// Decode one block into the circular `window` (size mask + 1) from `position`
// on, reading its parameters first; `room` caps the bytes it may produce (the
// rest of the entry). `produced` gets the block's length.
Status decode_sound(BitReader& bits, uint8_t* window, uint32_t mask, uint64_t position, uint64_t room,
                    uint32_t& produced);
Status decode_pic(BitReader& bits, uint8_t* window, uint32_t mask, uint64_t position, uint64_t room,
                  uint32_t& produced);

}  // namespace ace
