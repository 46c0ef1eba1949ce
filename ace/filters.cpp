/*
 * Reverses two transforms: one sums byte differences back into interleaved channels, the other
 * takes the opcode's position out of x86 E8 and E9 operands.
 */
#include "ace/filters.h"


namespace ace {

void undo_delta(const uint8_t* window, uint32_t mask, uint64_t from, uint8_t* out, size_t size, unsigned distance) {
  // Channels lie one after another in the window: with size 5 and distance 2, three differences
  // fill out[0], out[2], out[4], then two fill out[1], out[3].
  for (unsigned channel = 0; channel < distance && channel < size; ++channel) {
    uint8_t sum = 0;
    for (size_t i = channel; i < size; i += distance) {
      sum = uint8_t(sum + window[from++ & mask]);
      out[i] = sum;
    }
  }
}

size_t undo_exe(uint8_t* data, size_t size, uint64_t position, bool with_e9, bool last) {
  size_t i = 0;
  while (i < size) {
    const uint8_t op = data[i];
    const size_t operand = op == 0xE8 ? 4 : op == 0xE9 && with_e9 ? 2 : 0;
    if (operand == 0) {
      ++i;
      continue;
    }
    if (i + 1 + operand > size) {
      // The cut-off instruction is left untouched, and a later call must start again at its
      // opcode.
      if (!last) return i;
      break;
    }
    const uint32_t at = uint32_t(position + i);
    uint8_t* p = data + i + 1;
    if (operand == 4) {
      const uint32_t v = (uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24) - at;
      p[0] = uint8_t(v);
      p[1] = uint8_t(v >> 8);
      p[2] = uint8_t(v >> 16);
      p[3] = uint8_t(v >> 24);
    } else {
      const uint16_t v = uint16_t((p[0] | p[1] << 8) - at);
      p[0] = uint8_t(v);
      p[1] = uint8_t(v >> 8);
    }
    i += 1 + operand;
  }
  return size;
}

}  // namespace ace
