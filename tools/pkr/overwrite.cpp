/*
 * Decides for each existing file whether it is replaced, kept, or ends the run. An answer of all
 * or none is stored in the policy, so later calls return at once without asking.
 */
#include "tools/pkr/overwrite.h"

#include <cctype>

#include "tools/pkr/terminal_text.h"

namespace pkrtool {

OverwritePolicy::Answer OverwritePolicy::ask(const std::string& name) {
  if (choice_ == Choice::kAll) return Answer::kReplace;
  if (choice_ == Choice::kNone) return Answer::kKeep;
  const std::string shown = terminal_text(name);
  if (!interactive_) {
    std::fprintf(out_, "pkr: %s: exists; kept (--overwrite replaces existing files, --skip-existing keeps them)\n",
                 shown.c_str());
    // Set only here: files kept by choice, through kNone or a typed no, do not count.
    kept_unasked_ = true;
    return Answer::kKeep;
  }
  for (;;) {
    std::fprintf(out_, "pkr: %s exists. Replace it? [y]es, [n]o, [a]ll, n[o]ne, [q]uit: ", shown.c_str());
    std::fflush(out_);
    char line[64];
    // End of input or a read error quits, as asking again could loop forever.
    if (!std::fgets(line, sizeof line, in_)) {
      std::fprintf(out_, "\n");
      return Answer::kQuit;
    }
    std::string word;
    for (const char* p = line; *p && !std::isspace(static_cast<unsigned char>(*p)); ++p)
      word += char(std::tolower(static_cast<unsigned char>(*p)));
    if (word == "y" || word == "yes") return Answer::kReplace;
    if (word == "n" || word == "no") return Answer::kKeep;
    if (word == "a" || word == "all") {
      choice_ = Choice::kAll;
      return Answer::kReplace;
    }
    // `n` already means no, so none has `o` as its short form.
    if (word == "o" || word == "none") {
      choice_ = Choice::kNone;
      return Answer::kKeep;
    }
    if (word == "q" || word == "quit") return Answer::kQuit;
  }
}

}  // namespace pkrtool
