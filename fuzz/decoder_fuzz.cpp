// libFuzzer target: the decoder alone, on raw packed streams.
// Input: byte 0 = method and dictionary (bit 0: ACE 2.0 blocked, bits 1-4:
// PARAMS), bytes 1-3 = original size (little-endian), the rest = the stream.
// The stream is decoded as one entry and then again as a solid follower.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "ace/decode/decoder.h"

namespace {

class MemoryInput final : public ace::Input {
 public:
  MemoryInput(const uint8_t* data, size_t size) : data_(data), size_(size) {}
  ace::Status read(uint8_t* buffer, size_t size, size_t& got) override {
    got = size < size_ - at_ ? size : size_ - at_;
    std::memcpy(buffer, data_ + at_, got);
    at_ += got;
    return ace::kOk;
  }

 private:
  const uint8_t* data_;
  size_t size_;
  size_t at_ = 0;
};

class Count final : public ace::Output {
 public:
  uint64_t bytes = 0;
  ace::Status write(const uint8_t*, size_t size) override {
    bytes += size;
    return ace::kOk;
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 4) return 0;
  ace::FileHeader entry{};
  entry.type = ace::kHeaderFile;
  entry.method = data[0] & 1 ? ace::kMethodBlocked : ace::kMethodLz77;
  entry.params = uint16_t((data[0] >> 1) & 15);
  entry.original_size = data[1] | data[2] << 8 | uint32_t(data[3]) << 16;
  static ace::Decoder decoder;  // kept across inputs: a solid chain of everything
  for (int pass = 0; pass < 2; ++pass) {
    entry.flags = pass ? ace::kFileSolid : 0;
    if (decoder.start(entry) != ace::kOk) return 0;
    MemoryInput in(data + 4, size - 4);
    Count out;
    const ace::Status status = decoder.decode(in, entry.original_size, out);
    if (status == ace::kOk && out.bytes != entry.original_size) std::abort();
    if (out.bytes > entry.original_size) std::abort();
  }
  return 0;
}
