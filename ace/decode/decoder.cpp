/*
 * Screens each entry, then passes its data to the shared LZ77 decoder; decode() relies on the
 * method start() saved.
 */
#include "ace/decode/decoder.h"

namespace ace {

Decoder::~Decoder() {}

Status Decoder::start(const FileHeader& entry) {
  refusal_ = Cause::kNone;
  if (entry.method > kMethodBlocked) refusal_ = Cause::kUnknownMethod;
  // Tested last, so an encrypted entry with an unknown method reports kEncrypted.
  if (entry.flags & kFilePassword) refusal_ = Cause::kEncrypted;
  // A refusal leaves method_ and lz77_ untouched.
  if (refusal_ != Cause::kNone) return kRefused;
  method_ = entry.method;
  return lz77_.start(dictionary_bits(entry.params), entry.method == kMethodBlocked, entry.flags & kFileSolid);
}

Status Decoder::decode(Input& in, uint64_t size, Output& out) {
  return method_ == kMethodStored ? lz77_.store(in, size, out) : lz77_.decode(in, size, out);
}

}  // namespace ace
