// A tiny harness for the Windows-level checks: each CHECK prints one PASS or
// FAIL line, which tests/wine/run counts; main returns the number of failures.
#pragma once

#include <atomic>
#include <cstdio>
#include <string>

namespace check {

// Atomic, and each line printed with one call: install_check runs cases on
// several threads at once.
inline std::atomic<int>& failures() {
  static std::atomic<int> count = 0;
  return count;
}

inline bool report(bool ok, const char* name, const std::string& detail = {}) {
  if (ok) {
    std::printf("PASS %s\n", name);
  } else {
    std::printf("FAIL %s%s%s\n", name, detail.empty() ? "" : ": ", detail.c_str());
    ++failures();
  }
  std::fflush(stdout);
  return ok;
}

}  // namespace check

#define CHECK(name, cond) ::check::report((cond), (name), #cond)
#define CHECK_EQ(name, a, b) \
  ::check::report((a) == (b), (name), std::string("got '") + ::check::show(a) + "', want '" + ::check::show(b) + "'")

namespace check {
inline std::string show(const std::string& s) { return s; }
inline std::string show(const char* s) { return s ? s : "(null)"; }
template <typename T>
std::string show(const T& v) { return std::to_string(v); }
}  // namespace check
