#include "ace/decoder.h"

namespace ace {

Decoder::~Decoder() {}

Status Decoder::start(const FileHeader& entry) {
  if (entry.flags & kFilePassword) return kRefused;
  method_ = entry.method;
  switch (entry.method) {
    case kMethodStored:
      return kOk;
    case kMethodLz77:
    case kMethodBlocked:
      return lz77_.start(dictionary_bits(entry.params), entry.method == kMethodBlocked, entry.flags & kFileSolid);
    default:
      return kRefused;
  }
}

Status Decoder::decode(Input& in, uint64_t size, Output& out) {
  return method_ == kMethodStored ? copy_stored(in, size, out) : lz77_.decode(in, size, out);
}

Status Decoder::copy_stored(Input& in, uint64_t size, Output& out) {
  uint8_t buffer[0x4000];
  while (size > 0) {
    size_t got;
    Status status = in.read(buffer, size < sizeof buffer ? size_t(size) : sizeof buffer, got);
    if (status != kOk) return status;
    if (got == 0) return kReadFailed;
    if ((status = out.write(buffer, got)) != kOk) return status;
    size -= got;
  }
  return kOk;
}

}  // namespace ace
