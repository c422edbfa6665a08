/*
 * Keeps one state for command lines that run inside each other, counted by depth: the outermost
 * LineState clears the error level when it starts and puts back the variables changed through
 * set_line_variable when it ends.
 */
#include "platform/command/line_state.h"

#include <cstdlib>
#include <map>

namespace platform {

namespace {
struct State {
  int depth = 0;
  int errorlevel = 0;
  std::map<std::string, std::optional<std::string>> before;  // first value of each variable changed
};
State line;
}  // namespace

LineState::LineState() {
  if (line.depth++ == 0) line.errorlevel = 0;
}

LineState::~LineState() {
  if (--line.depth > 0) return;
  for (const auto& [name, value] : line.before) {
    if (value) ::setenv(name.c_str(), value->c_str(), 1);
    else ::unsetenv(name.c_str());
  }
  line.before.clear();
}

void set_line_variable(const std::string& name, const std::optional<std::string>& value) {
  // Only the first change saves the old value; saving again on a second change would later restore
  // a value the line itself had set.
  if (!line.before.count(name)) {
    const char* old = std::getenv(name.c_str());
    line.before[name] = old ? std::optional<std::string>(old) : std::nullopt;
  }
  if (value) ::setenv(name.c_str(), value->c_str(), 1);
  else ::unsetenv(name.c_str());
}

int line_errorlevel() { return line.errorlevel; }

void note_program_status(int status) { line.errorlevel = status; }

}  // namespace platform
