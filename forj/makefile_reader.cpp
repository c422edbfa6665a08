#include "forj/makefile_reader.h"

#include <cstring>
#include <string_view>

#include "forj/diagnostics.h"
#include "forj/expand.h"
#include "forj/rule_store.h"

namespace forj {

namespace {

bool only_white(const char* text) {
  for (; *text; ++text)
    if (!is_white(*text)) return false;
  return true;
}

// Cuts the line at its first '#' that has no backslash before it; a backslash-'#' keeps
// the '#' and loses the backslash.
void remove_comment(char* line) {
  for (char* p = line; *p; ++p) {
    if (*p != '#') continue;
    if (p > line && p[-1] == '\\') {
      std::memmove(p - 1, p, std::strlen(p) + 1);
      --p;  // on the kept '#': the search goes on with the character after it
      continue;
    }
    p[0] = '\n';
    p[1] = '\0';
    return;
  }
}

// The first 'mark' that has no backslash before it, removing the backslash of every
// backslash-'mark' on the way; the place or nullptr.
char* find_unescaped(char* from, char mark) {
  for (char* p = from; *p; ++p) {
    if (*p != mark) continue;
    if (p > from && p[-1] == '\\') {
      std::memmove(p - 1, p, std::strlen(p) + 1);
      --p;
      continue;
    }
    return p;
  }
  return nullptr;
}

// The next word at or after the position; empty at the end.
std::string_view next_word(const char*& p, const char* end) {
  while (p < end && is_white(*p)) ++p;
  const char* start = p;
  while (p < end && !is_white(*p)) ++p;
  return std::string_view(start, static_cast<std::size_t>(p - start));
}

}  // namespace

bool get_line(Make& make, LineBuffer& buffer, TextInput& input) {
  char* line = buffer.data();
  for (;;) {
    std::size_t position = 0;
    for (;;) {
      std::size_t count = input.get_line(line + position, buffer.size() - position);
      if (count == 0) {
        // A continuation at the very end of the file still ends its line.
        if (position == 0) return false;
        break;
      }
      ++make.line_number;
      std::size_t end = position + count;
      if (line[end - 1] != '\n') {
        if (input.peek() == EOF) break;  // the last line, without a line end
        syntax_error(make.line_number, "line too long");
      }
      std::size_t line_end = end - 1;
      if (line_end > 0 && line[line_end - 1] == '\\') {
        line[line_end - 1] = '\n';
        position = line_end;
        continue;
      }
      break;
    }
    remove_comment(line);
    if (!only_white(line)) return true;
  }
}

void read_makefile(Make& make, TextInput& input) {
  char* line = make.line.data();
  if (!get_line(make, make.line, input)) return;
  for (;;) {
    if (line[0] == '\t') syntax_error(make.line_number, "rules not allowed here");

    char* start = line;
    while (*start && is_white(*start)) ++start;
    if (char* equals = find_unescaped(start, '=')) {
      *equals = '\0';
      char* value = equals + 1;
      while (*value && is_white(*value)) ++value;
      std::size_t value_length = std::strlen(value);
      if (value_length > 0 && value[value_length - 1] == '\n') --value_length;
      const char* p = line;
      std::string_view name = next_word(p, equals);
      if (name.empty()) syntax_error(make.line_number, "no macro name");
      make.macros.define_macro(name, std::string_view(value, value_length));
      if (!get_line(make, make.line, input)) return;
      continue;
    }

    expand_line(make, make.line);
    char* colon = find_unescaped(line, ':');
    if (!colon) syntax_error(make.line_number, "no targets provided");
    const char* targets_end = colon;
    bool double_colon = false;
    const char* after = colon + 1;
    if (*after == ':') {
      double_colon = true;
      ++after;
    }
    const char* line_end = after + std::strlen(after);

    DependantList dependants;
    for (const char* p = after;;) {
      std::string_view word = next_word(p, line_end);
      if (word.empty()) break;
      make.names.add_dependant(make.names.find_name(word), dependants);
    }

    // The targets are still needed from the line buffer after the command lines have
    // been read into their own buffer.
    CommandList commands;
    bool at_end = false;
    for (;;) {
      if (!get_line(make, make.command_line, input)) {
        at_end = true;
        break;
      }
      if (make.command_line[0] != '\t') break;
      make.names.add_command(make.command_line.data(), commands);
    }

    for (const char* p = line;;) {
      std::string_view word = next_word(p, targets_end);
      if (word.empty()) break;
      Name* target = make.names.find_name(word);
      add_rule_line(make, target, dependants.head, commands.head, double_colon);
      if (!make.main_name && word.front() != '.') make.main_name = target;
    }

    if (at_end) return;
    std::memcpy(make.line.data(), make.command_line.data(), make.line.size());
  }
}

}  // namespace forj
