// Whether an existing file may be replaced. pkr never replaces one unasked:
// on a terminal it asks (yes, no, all, none); elsewhere it keeps the file and
// says so, unless the command line chose to overwrite or to skip.
#pragma once

#include <cstdio>
#include <string>

namespace pkrtool {

class OverwritePolicy {
 public:
  enum class Choice { kAsk, kAll, kNone };
  enum class Answer { kReplace, kKeep, kQuit };

  // `interactive`: questions can be asked on `in` and answered by the user.
  OverwritePolicy(Choice choice, bool interactive, std::FILE* in = stdin, std::FILE* out = stderr)
      : choice_(choice), interactive_(interactive), in_(in), out_(out) {}

  Answer ask(const std::string& name);
  // A file was kept because nobody could be asked.
  bool kept_unasked() const { return kept_unasked_; }

 private:
  Choice choice_;
  bool interactive_;
  std::FILE* in_;
  std::FILE* out_;
  bool kept_unasked_ = false;
};

}  // namespace pkrtool
