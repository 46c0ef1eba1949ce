// DOS date and time, as FAT and archive headers store a file's time (local
// time, two-second steps): year-1980(7) month(4) day(5) hour(5) minute(6)
// second/2(5), from the top bit down.
#pragma once

#include <cstdint>

namespace dos_time {

struct Parts {
  unsigned year, month, day, hour, minute, second;
};

constexpr Parts Split(uint32_t t) {
  return {(t >> 25) + 1980, (t >> 21) & 15, (t >> 16) & 31, (t >> 11) & 31, (t >> 5) & 63, (t & 31) * 2};
}

}  // namespace dos_time
