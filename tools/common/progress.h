// A one-line progress display for a terminal: the share done as a bar, the
// bytes, the rate and the time left, redrawn at most a few times a second.
// Drawn on stderr, and only when both stdout and stderr are terminals, so that
// logs and pipes get none.
#pragma once

#include <chrono>
#include <cstdint>
#include <cstdio>

namespace pack {

class Progress {
 public:
  explicit Progress(bool wanted = true);
  ~Progress() { Done(); }
  void Update(uint64_t done, uint64_t total);
  // Wipes the line, before other output; the next update draws it again.
  void Clear();
  // Ends the line, if one was drawn.
  void Done();

 private:
  void Draw(uint64_t done, uint64_t total, double seconds);

  bool show_;
  bool drawn_ = false;
  std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now(), last_{};
};

}  // namespace pack
