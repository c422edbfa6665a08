/*
 * Cuts a command line in one pass into words, redirections and the text left around them, from
 * which a command's tail is later taken by position.
 */
#include "platform/command/command_line.h"

namespace platform {

ParsedLine parse_command_line(const std::string& line) {
  ParsedLine p;
  std::string word;
  bool in_word = false, quoted = false;
  auto end_word = [&] {
    if (in_word) p.words.push_back(word);
    word.clear();
    in_word = false;
  };
  for (std::size_t i = 0; i < line.size(); ++i) {
    char c = line[i];
    if (c == '"') {
      quoted = !quoted;
      // The quote itself opens the word, so "" gives an empty word rather than none.
      in_word = true;
      p.stripped.push_back(c);
      continue;
    }
    if (!quoted && c == '|') {
      p.pipe = true;
      p.stripped.push_back(c);
      end_word();
      continue;
    }
    if (!quoted && (c == '>' || c == '<')) {
      // No blank is needed before the operator: a>b gives the word a and the target b.
      end_word();
      Redirection r{c, {}};
      if (c == '>' && i + 1 < line.size() && line[i + 1] == '>') {
        r.kind = 'a';
        ++i;
      }
      ++i;
      while (i < line.size() && is_blank(line[i])) ++i;
      bool q = false;
      while (i < line.size() &&
             (q || (!is_blank(line[i]) && line[i] != '<' && line[i] != '>' && line[i] != '|'))) {
        if (line[i] == '"') q = !q;
        else r.target.push_back(line[i]);
        ++i;
      }
      // The scan stopped just past the target; stepping back lets the loop's own ++i land there,
      // so a | or > that follows is still seen.
      --i;
      if (r.target.empty()) p.bad = true;
      p.redirections.push_back(std::move(r));
      continue;
    }
    p.stripped.push_back(c);
    if (!quoted && is_blank(c)) {
      end_word();
      continue;
    }
    word.push_back(c);
    in_word = true;
  }
  end_word();
  p.unclosed_quote = quoted;
  return p;
}

std::string tail_after_name(const std::string& stripped, std::size_t name_length) {
  std::size_t i = 0;
  while (i < stripped.size() && is_blank(stripped[i])) ++i;
  i += name_length;
  // Only one separator goes: with name_length 4, "echo  hi" gives " hi" and "echo.hi" gives "hi".
  if (i < stripped.size() && (is_blank(stripped[i]) || stripped[i] == '.' || stripped[i] == ':')) ++i;
  std::string tail = i < stripped.size() ? stripped.substr(i) : std::string();
  while (!tail.empty() && is_blank(tail.back())) tail.pop_back();
  return tail;
}

}  // namespace platform
