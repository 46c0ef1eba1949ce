// An archive held in memory as the decoder's one volume, for the benchmarks:
// they time decoding, not reading files.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "ace/decode/archive.h"

namespace bench {

class MemorySource final : public ace::Source {
 public:
  explicit MemorySource(const std::vector<uint8_t>& data) : data_(data) {}
  long read(void* buffer, size_t size) override {
    const size_t n = std::min(size, data_.size() - std::min(at_, data_.size()));
    std::memcpy(buffer, data_.data() + at_, n);
    at_ += n;
    return long(n);
  }
  bool seek(uint64_t position) override {
    at_ = size_t(position);
    return true;
  }

 private:
  const std::vector<uint8_t>& data_;
  size_t at_ = 0;
};

class OneVolume final : public ace::Volumes {
 public:
  explicit OneVolume(const std::vector<uint8_t>& data) : source_(data) {}
  ace::Source* open_volume(unsigned index) override {
    if (index) return nullptr;
    source_.seek(0);
    return &source_;
  }

 private:
  MemorySource source_;
};

}  // namespace bench
