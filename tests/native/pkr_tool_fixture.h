// Runs the pkr command as its users do, in a scratch folder of the test's own.
#pragma once

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/native/ace_fixture.h"
#include "tests/native/file_fixture.h"

namespace pkr_fixture {

namespace fs = std::filesystem;
using ace_fixture::Bytes;

// Wraps an argument for the shell that std::system starts. Within single quotes the shell changes
// nothing, so wildcards, spaces and backslashes reach pkr as written. A single quote in the
// argument closes the string, adds an escaped quote and opens it again: it's becomes 'it'\''s'.
inline std::string quote(const std::string& arg) {
  std::string out = "'";
  for (char c : arg) {
    if (c == '\'') out += "'\\''";
    else out += c;
  }
  return out + "'";
}

struct Ran {
  // -1 when the status is not that of a normal exit.
  int exit;
  std::string out, err;
};

class PkrTool : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id and the test's name keep tests that run at the same time out of each other's
    // folders.
    dir = fs::temp_directory_path() / ("pkr_tool_" + std::to_string(::getpid()) + "_" +
                                       ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir);
    fs::create_directories(dir);
    // Only named here, not made: a test that plants files in it creates it first.
    dest = dir / "dest";
  }
  void TearDown() override { fs::remove_all(dir); }

  // Runs pkr with the arguments, no terminal, and what it printed.
  Ran pkr(const std::vector<std::string>& args) {
    std::string command = quote(MORVIK_PKR_TOOL);
    for (const std::string& a : args) command.append(" ").append(quote(a));
    // Each run writes over the output of the run before, so both files are read back before pkr()
    // returns.
    command.append(" </dev/null >").append(quote((dir / "out").string()));
    command.append(" 2>").append(quote((dir / "err").string()));
    const int status = std::system(command.c_str());
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, fixture::ReadAll(dir / "out"), fixture::ReadAll(dir / "err")};
  }

  std::string write(const std::string& name, const Bytes& bytes) {
    const fs::path path = dir / name;
    // The stream is a temporary, closed at the end of this statement: the bytes are in the file
    // before a command opens it.
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    return path.string();
  }

  fs::path dir, dest;
};

inline Bytes text(const std::string& s) { return Bytes(s.begin(), s.end()); }

}  // namespace pkr_fixture
