// Turns an entry's packed data back into its original bytes. One Decoder walks
// the entries of an archive in order: solid entries go on with the dictionary
// and coder state the entries before them left behind.
#pragma once

#include <cstddef>
#include <cstdint>

#include "ace/format/headers.h"
#include "ace/decode/lz77.h"
#include "ace/format/status.h"
#include "ace/format/stream.h"

namespace ace {

class Decoder {
 public:
  Decoder() = default;
  ~Decoder();
  Decoder(const Decoder&) = delete;
  Decoder& operator=(const Decoder&) = delete;

  // Checks that the entry can be decoded and prepares for it: kRefused for an
  // unknown method or an encrypted entry.
  Status start(const FileHeader& entry);

  // Produces exactly `size` bytes from `in` into `out`. kCorrupt when the
  // stream is damaged, kReadFailed when it ends early.
  Status decode(Input& in, uint64_t size, Output& out);

  // What to blame when the entry fails other than by plain damage: why start()
  // refused it, or a coder this version cannot read for sure that decode()
  // met; kNone otherwise.
  Cause cause() const { return refusal_ != Cause::kNone ? refusal_ : lz77_.cause(); }

  // The ACE 2.0 modes the entry used, bit 1 << mode each (lz_format.h),
  // once decode() has run.
  unsigned modes() const { return lz77_.modes(); }

  // Starts over for another archive: solid entries build only on entries of
  // their own archive (the first one is often marked solid too).
  void reset() { lz77_.reset(); }

  // After decode() failed: the next solid entry starts where this one would
  // have ended, so that it can still come out whole.
  void abandon() { lz77_.abandon(); }

 private:
  uint8_t method_ = kMethodStored;
  Cause refusal_ = Cause::kNone;
  Lz77Decoder lz77_;
};

}  // namespace ace
