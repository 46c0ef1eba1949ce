// The installer's stand-ins for the standard library's throw helpers: the
// library's own failures (string and vector ranges, lengths, a null text)
// reach the default display as the program's Error with libstdc++'s texts,
// and its range messages are formatted as libstdc++ formats them.
#include <windows.h>

#include <cstdint>
#include <functional>
#include <new>
#include <string>
#include <typeinfo>
#include <vector>

#include "platform/errors.h"
#include "tests/wine/check.h"
#include "toolkit/application.h"

namespace {

struct Raised {
  std::string type;  // "Error", "bad_alloc", ... or "nothing"
  std::string text;  // what the default display shows
};

template <typename Operation>
Raised RaisedBy(Operation operation) {
  try {
    operation();
  } catch (const Error&) {
    return {"Error", tk::ExceptionText(std::current_exception())};
  } catch (const std::exception& e) {
    return {typeid(e).name(), tk::ExceptionText(std::current_exception())};
  }
  return {"nothing", ""};
}

void CheckRaised(const char* name, const Raised& got, const char* type, const char* text) {
  CHECK_EQ((std::string(name) + ": type").c_str(), got.type, std::string(type));
  CHECK_EQ((std::string(name) + ": text").c_str(), got.text, std::string(text));
}

// Failures inside the standard library's own code, through the same helpers
// the installer's code calls.
void LibraryFailures() {
  const std::string abc = "abc";
  CheckRaised("string at", RaisedBy([&] { (void)abc.at(7); }), "Error",
              "basic_string::at: __n (which is 7) >= this->size() (which is 3)");
  CheckRaised("string substr", RaisedBy([&] { (void)abc.substr(4); }), "Error",
              "basic_string::substr: __pos (which is 4) > this->size() (which is 3)");
  CheckRaised("vector at", RaisedBy([] { (void)std::vector<int>(2).at(2); }), "Error",
              "vector::_M_range_check: __n (which is 2) >= this->size() (which is 2)");
  CheckRaised("vector reserve", RaisedBy([] {
                std::vector<int> v;
                v.reserve(v.max_size() + 1);
              }),
              "Error", "vector::reserve.");
  const char* volatile none = nullptr;
  CheckRaised("string from null", RaisedBy([&] { std::string s(none, 1); }), "Error",
              "basic_string: construction from null is not valid.");
  CheckRaised("bad_alloc stays bad_alloc", RaisedBy([] { std::__throw_bad_alloc(); }),
              typeid(std::bad_alloc).name(), "Out of memory.");
  CheckRaised("bad_cast stays bad_cast", RaisedBy([] { std::__throw_bad_cast(); }),
              typeid(std::bad_cast).name(), "std::bad_cast.");
  CheckRaised("an empty function", RaisedBy([] { std::function<void()>()(); }),
              typeid(std::bad_function_call).name(), "bad_function_call.");
}

// Conversions libstdc++ never uses; not a literal, so that the compiler does
// not hold it to printf's rules.
const char* volatile oddFormat = "%d %u %z %";

// %s, %zu and %% as libstdc++'s formatter takes them, sizes of the build's
// full width (32 or 64 bits), and anything else left as it stands.
void RangeMessages() {
  const std::string largest = sizeof(size_t) == 8 ? "18446744073709551615" : "4294967295";
  struct {
    const char* name;
    void (*raise)();
    std::string text;
  } cases[] = {
      {"text and sizes", [] { std::__throw_out_of_range_fmt("%s: %zu of %zu", "f", size_t{0}, size_t{42}); },
       "f: 0 of 42"},
      {"largest size", [] { std::__throw_out_of_range_fmt("%zu", SIZE_MAX); }, largest},
      {"a size after a text", [] { std::__throw_out_of_range_fmt("%s %zu %s", "a", SIZE_MAX - 1, "b"); },
       "a " + std::to_string(SIZE_MAX - 1) + " b"},
      {"percent sign", [] { std::__throw_out_of_range_fmt("100%% %zu%%", size_t{7}); }, "100% 7%"},
      {"other conversions", [] { std::__throw_out_of_range_fmt(oddFormat); }, "%d %u %z %"},
      {"no conversions", [] { std::__throw_out_of_range_fmt("plain"); }, "plain"},
  };
  for (const auto& c : cases) {
    std::string text = "(nothing raised)";
    try {
      c.raise();
    } catch (const Error& e) {
      text = e.what();
    }
    CHECK_EQ((std::string("range message: ") + c.name).c_str(), text, c.text);
  }
  std::string texts;
  for (void (*raise)(const char*) : {std::__throw_logic_error, std::__throw_domain_error,
                                     std::__throw_invalid_argument, std::__throw_length_error,
                                     std::__throw_out_of_range, std::__throw_runtime_error, std::__throw_range_error,
                                     std::__throw_overflow_error, std::__throw_underflow_error}) {
    try {
      raise("t");
    } catch (const Error& e) {
      texts += e.what();
    }
  }
  CHECK_EQ("every text helper raises Error with its text", texts, std::string(9, 't'));
}

}  // namespace

int main() {
  LibraryFailures();
  RangeMessages();
  return check::failures();
}
