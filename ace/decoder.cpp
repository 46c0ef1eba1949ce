/*
 * Passes entries to one LZ77 decoder, stored ones included, so that they share its dictionary;
 * start() must accept an entry before decode(), which picks its path by the method saved there.
 */
#include "ace/decoder.h"

namespace ace {

Decoder::~Decoder() {}

Status Decoder::start(const FileHeader& entry) {
  if (entry.flags & kFilePassword) return kRefused;
  method_ = entry.method;
  switch (entry.method) {
    case kMethodStored:
    case kMethodLz77:
    case kMethodBlocked:
      return lz77_.start(dictionary_bits(entry.params), entry.method == kMethodBlocked, entry.flags & kFileSolid);
    default:
      return kRefused;
  }
}

Status Decoder::decode(Input& in, uint64_t size, Output& out) {
  return method_ == kMethodStored ? lz77_.store(in, size, out) : lz77_.decode(in, size, out);
}

}  // namespace ace
