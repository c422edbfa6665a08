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
  bool bad = false;
};

// The line's words and redirections; bad is set for an unclosed quote or a redirection
// without a target.
ParsedLine parse_command_line(const std::string& line);

// The text after the command's name ("echo  two  blanks" keeps its blanks).
std::string tail_after_name(const std::string& stripped, std::size_t name_length);

}  // namespace platform
