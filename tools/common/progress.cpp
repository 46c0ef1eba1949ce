/*
 * Redraws one stderr line in place from the byte counts passed to Update, which drops calls that
 * come too early or too close together. Draw sets drawn_; Clear and Done reset it and do nothing
 * while no line stands.
 */
#include "tools/common/progress.h"

#include <string>

#include "platform/terminal.h"

namespace pack {
namespace {

constexpr int kBarWidth = 30;
constexpr auto kRedraw = std::chrono::milliseconds(200);
// Short runs show nothing: the display is for the long ones.
constexpr auto kFirstDraw = std::chrono::seconds(1);

std::string Megabytes(uint64_t bytes) {
  char text[32];
  std::snprintf(text, sizeof text, "%.1f MB", double(bytes) / 1e6);
  return text;
}

std::string Duration(double seconds) {
  // Rounds to the nearest second: 3725.4 prints as 1:02:05, and 59.6 as 1:00.
  const long s = long(seconds + 0.5);
  char text[32];
  if (s >= 3600) std::snprintf(text, sizeof text, "%ld:%02ld:%02ld", s / 3600, s / 60 % 60, s % 60);
  else std::snprintf(text, sizeof text, "%ld:%02ld", s / 60, s % 60);
  return text;
}

}  // namespace

Progress::Progress(bool wanted) : show_(wanted && platform::is_terminal(stdout) && platform::is_terminal(stderr)) {}

void Progress::Update(uint64_t done, uint64_t total) {
  if (!show_) return;
  const auto now = std::chrono::steady_clock::now();
  if (now - start_ < kFirstDraw) return;
  // An update with done equal to total passes this limit, so the bar does not stop short of full.
  if (now - last_ < kRedraw && done < total) return;
  last_ = now;
  Draw(done, total, std::chrono::duration<double>(now - start_).count());
}

void Progress::Draw(uint64_t done, uint64_t total, double seconds) {
  // Needs done at or below total, or the dotted part gets a negative length. A total of 0 counts
  // as complete. 45 of 60 MB gives 0.75, so 22 of 30 marks; after 9 seconds that is 5 MB/s with
  // 0:03 left.
  const double share = total ? double(done) / double(total) : 1.0;
  const int filled = int(share * kBarWidth);
  const double rate = seconds > 0 ? double(done) / seconds : 0;
  const std::string left = rate > 0 && done < total ? Duration(double(total - done) / rate) : "-";
  std::fprintf(stderr, "\r[%s%s] %3d%% %s of %s, %.1f MB/s, %s left \x1b[K", std::string(size_t(filled), '#').c_str(),
               std::string(size_t(kBarWidth - filled), '.').c_str(), int(share * 100), Megabytes(done).c_str(),
               Megabytes(total).c_str(), rate / 1e6, left.c_str());
  std::fflush(stderr);
  drawn_ = true;
}

void Progress::Clear() {
  if (!drawn_) return;
  std::fputs("\r\x1b[K", stderr);
  std::fflush(stderr);
  drawn_ = false;
}

void Progress::Done() {
  if (!drawn_) return;
  std::fputc('\n', stderr);
  std::fflush(stderr);
  drawn_ = false;
}

}  // namespace pack
