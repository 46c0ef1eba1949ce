// The standard library's throw helpers, for the installer alone. libstdc++'s
// own ones (functexcept.o) build std::length_error and its kin, and those
// bring the whole copy-on-write string and stdexcept machinery along: more
// than 80 KB, which the installer's payload offset has no room for. These
// throw the program's own Error with the same text instead, so the default
// exception display shows what it showed before; the bad_* ones throw the
// standard types as before. Every helper of functexcept.o is defined here, so
// that nothing ever links that object beside this one.
#include <cstdarg>
#include <cstddef>
#include <exception>
#include <new>
#include <string>
#include <typeinfo>

#include "platform/errors.h"

namespace {

// libstdc++'s range messages use %s, %zu and %% only, like its own small
// formatter; anything else stays as it stands.
std::string Format(const char* format, va_list args) {
  std::string text;
  for (const char* p = format; *p; ++p) {
    if (p[0] == '%' && p[1] == 's') {
      text += va_arg(args, const char*);
      p += 1;
    } else if (p[0] == '%' && p[1] == 'z' && p[2] == 'u') {
      text += std::to_string(va_arg(args, size_t));
      p += 2;
    } else if (p[0] == '%' && p[1] == '%') {
      text += '%';
      p += 1;
    } else {
      text += *p;
    }
  }
  return text;
}

}  // namespace

namespace std {

void __throw_bad_exception() { throw bad_exception(); }
void __throw_bad_alloc() { throw bad_alloc(); }
void __throw_bad_array_new_length() { throw bad_array_new_length(); }
void __throw_bad_cast() { throw bad_cast(); }
void __throw_bad_typeid() { throw bad_typeid(); }

void __throw_logic_error(const char* text) { throw Error(text); }
void __throw_domain_error(const char* text) { throw Error(text); }
void __throw_invalid_argument(const char* text) { throw Error(text); }
void __throw_length_error(const char* text) { throw Error(text); }
void __throw_out_of_range(const char* text) { throw Error(text); }
void __throw_runtime_error(const char* text) { throw Error(text); }
void __throw_range_error(const char* text) { throw Error(text); }
void __throw_overflow_error(const char* text) { throw Error(text); }
void __throw_underflow_error(const char* text) { throw Error(text); }

void __throw_out_of_range_fmt(const char* format, ...) {
  va_list args;
  va_start(args, format);
  std::string text = Format(format, args);
  va_end(args);
  throw Error(std::move(text));
}

}  // namespace std
