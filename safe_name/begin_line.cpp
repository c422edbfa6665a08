/*
 * Takes the line apart in one pass: the fixed opening, a run of printable characters, then a check
 * of the tail.
 */
#include "safe_name/begin_line.h"

namespace safe_name {

std::string begin_line_name(std::string_view line) {
  constexpr std::string_view opening = "begin 644 ";
  constexpr std::size_t longest_name = 12;
  if (line.substr(0, opening.size()) != opening) return "";
  std::string_view rest = line.substr(opening.size());
  std::size_t length = 0;
  while (length < rest.size() && rest[length] > ' ' && rest[length] <= '~') ++length;
  // A second blank after the opening gives length 0 and is refused.
  if (length == 0 || length > longest_name) return "";
  for (char c : rest.substr(length))
    if (c != ' ' && c != '\r' && c != '\n') return "";
  return std::string(rest.substr(0, length));
}

}  // namespace safe_name
