// IF [NOT] EXIST name command, IF [NOT] ERRORLEVEL n command, IF [NOT] a==b command. IF takes
// the rest of its line as written: the command it runs is a line of its own, with its own
// redirections, and only when the condition holds.
#include <cstdlib>
#include <string>
#include <string_view>

#include "platform/command/builtin_command.h"
#include "platform/command/command.h"
#include "platform/command/command_line.h"
#include "platform/command/line_state.h"
#include "platform/dos/dir_search.h"
#include "platform/dos/dos_text.h"

namespace platform {

namespace {

// Reads the rest of a line one word at a time (blanks between, quotes as written).
class Words {
 public:
  explicit Words(std::string_view text) : text_(text) {}
  std::string next() {
    skip();
    std::size_t start = at_;
    while (at_ < text_.size() && !is_blank(text_[at_])) ++at_;
    return std::string(text_.substr(start, at_ - start));
  }
  std::string_view rest() {
    skip();
    return text_.substr(at_);
  }
  // Takes "a==b", "a== b", "a ==b" or "a == b".
  bool comparison(std::string& left, std::string& right) {
    skip();
    std::size_t equals = text_.find("==", at_);
    if (equals == std::string_view::npos) return false;
    std::string_view before = text_.substr(at_, equals - at_);
    while (!before.empty() && is_blank(before.back())) before.remove_suffix(1);
    for (char c : before)
      if (is_blank(c)) return false;
    left = std::string(before);
    at_ = equals + 2;
    right = next();
    return !left.empty() && !right.empty();
  }

 private:
  void skip() {
    while (at_ < text_.size() && is_blank(text_[at_])) ++at_;
  }
  std::string_view text_;
  std::size_t at_ = 0;
};

bool any_file_matches(const std::string& pattern) {
  DirSearch search;
  DosFindData found;
  return search.find_first(pattern, 0, found);
}

bool is_number(const std::string& word) {
  if (word.empty()) return false;
  for (char c : word)
    if (c < '0' || c > '9') return false;
  return true;
}

}  // namespace

int if_command(const BuiltinCall& call) {
  Words words(call.tail);
  bool negate = false;
  if (Words after = words; upper(after.next()) == "NOT") {
    negate = true;
    words = after;
  }
  bool holds = false;
  Words after_keyword = words;
  std::string keyword = upper(after_keyword.next());
  if (keyword == "EXIST") {
    words = after_keyword;
    std::string name = words.next();
    if (name.empty()) return dos_syntax_error(call);
    holds = any_file_matches(name);
  } else if (keyword == "ERRORLEVEL") {
    words = after_keyword;
    std::string level = words.next();
    if (!is_number(level)) return dos_syntax_error(call);
    holds = line_errorlevel() >= std::strtol(level.c_str(), nullptr, 10);
  } else {
    std::string left, right;
    if (!words.comparison(left, right)) return dos_syntax_error(call);
    holds = left == right;  // case matters
  }
  std::string_view command = words.rest();
  if (command.empty()) return dos_syntax_error(call);
  return holds != negate ? run_command_line(command) : 0;
}

}  // namespace platform
