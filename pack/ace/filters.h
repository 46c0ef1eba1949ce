// The ACE 2.0 filters on the writing side: each turns an entry's bytes into a
// form LZ77 packs better and names the mode switches that make the reader
// undo it. Only the modes and parameters seen in the original archiver's
// archives are written: DELTA blocks, each followed by a switch back to LZ77,
// and EXE with E8 and E9. The sound and picture coders are never used.
#pragma once

#include <string>
#include <vector>

#include "ace/lz_format.h"
#include "pack/ace/lz_encoder.h"
#include "pack/bytes.h"

namespace pack {

inline constexpr size_t kMaxDeltaBlock = (1u << ace::kDeltaLengthBits) - 1;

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
// position in the entry added, so that calls to one target look alike, and
// the 16-bit operand after each E9 byte (jump) the position's low 16 bits. A
// converted operand is skipped; an opcode whose operand would run past the
// end stays as it is.
Filtered ExeFilter(const Bytes& data);

// Picks the filter that packs `data` smallest, trying each on the entry alone.
Filtered ChooseFilter(const Bytes& data);

}  // namespace pack
