// How the command interpreter cuts a line: words (double quotes hold blanks together),
// redirections with their targets, and whether it holds a pipe.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace platform {

inline bool is_blank(char c) {
  return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f';
}

struct Redirection {
  char kind;  // '<', '>' or 'a' (>>)
  std::string target;
};

struct ParsedLine {
  std::vector<std::string> words;
  std::string stripped;  // the line without its redirections
  std::vector<Redirection> redirections;
  bool pipe = false;
  bool bad = false;             // a redirection without a target
  bool unclosed_quote = false;  // a quote runs to the end of the line
};

// The line's words and redirections, by the interpreter's own rule: the internal commands
// take these words; a started program gets its words from the stripped line by
// split_arguments.
ParsedLine parse_command_line(const std::string& line);

// The text after the command's name ("echo  two  blanks" keeps its blanks).
std::string tail_after_name(const std::string& stripped, std::size_t name_length);

}  // namespace platform
