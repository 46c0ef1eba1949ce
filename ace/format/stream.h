// The byte streams the decoder reads from and writes to.
#pragma once

#include <cstddef>
#include <cstdint>

#include "ace/format/status.h"

namespace ace {

class Input {
 public:
  // Reads up to `size` bytes; `got` is 0 only at the end of the stream.
  virtual Status read(uint8_t* buffer, size_t size, size_t& got) = 0;

 protected:
  ~Input() = default;
};

class Output {
 public:
  virtual Status write(const uint8_t* data, size_t size) = 0;

 protected:
  ~Output() = default;
};

}  // namespace ace
