/*
 * Cuts a command line into arguments in one pass, where an unescaped quote is not copied but
 * switches whether blanks separate.
 */
#include "platform/command/program_arguments.h"

namespace platform {

namespace {
bool separates(char c) { return c == ' ' || c == '\t'; }
}  // namespace

std::vector<std::string> split_arguments(std::string_view line) {
  std::vector<std::string> arguments;
  std::size_t i = 0;
  while (true) {
    while (i < line.size() && separates(line[i])) ++i;
    if (i == line.size()) break;
    std::string argument;
    bool quoted = false;
    while (i < line.size() && (quoted || !separates(line[i]))) {
      if (line[i] == '\\') {
        std::size_t run = 0;
        for (; i < line.size() && line[i] == '\\'; ++i) ++run;
        bool before_quote = i < line.size() && line[i] == '"';
        // Three backslashes before a quote give one backslash and a literal quote; two give one
        // and leave the quote for the next turn, where it opens or closes.
        argument.append(before_quote ? run / 2 : run, '\\');
        if (before_quote && run % 2 == 1) {
          argument.push_back('"');
          ++i;
        }
      } else if (line[i] == '"') {
        quoted = !quoted;
        ++i;
      } else {
        argument.push_back(line[i++]);
      }
    }
    arguments.push_back(std::move(argument));
  }
  return arguments;
}

}  // namespace platform
