// The output filters of ACE 2.0's modes: the encoder transformed the bytes
// before LZ77 saw them; these undo that on the way out.
#pragma once

#include <cstddef>
#include <cstdint>

namespace ace {

// DELTA: a block whose bytes were split into `distance` channels (channel i
// holds bytes i, i + distance, i + 2 * distance ...), stored one channel after
// the other, each byte as the difference (mod 256) to the byte before it in
// its channel (the first one to 0). The stored block is read from a circular
// window (`mask` = its size - 1) starting at `from`; the original bytes go to
// `out`.
void undo_delta(const uint8_t* window, uint32_t mask, uint64_t from, uint8_t* out, size_t size, unsigned distance);

// EXE: the encoder made the targets of x86 calls and jumps absolute, in one
// of two ways chosen by EXE_MODE. Mode 1 (32-bit code): after each E8 byte the
// 32-bit little-endian operand had the byte's position added, after each E9
// byte the 16-bit operand the position's low 16 bits. Mode 0 (16-bit code):
// after each E8 and each E9 byte the 16-bit operand had the position's low 16
// bits added. An operand is skipped over once converted. `position` is the
// entry position of data[0]. Returns how many bytes are done: unless `last`,
// an opcode whose operand is not complete yet stays for the next call.
size_t undo_exe(uint8_t* data, size_t size, uint64_t position, bool wide_e8, bool last);

}  // namespace ace
