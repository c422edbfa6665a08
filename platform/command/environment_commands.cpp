// SET and PATH: the environment of the line and the programs it starts (see line_state.h).
#include <string>
#include <vector>

#include "platform/command/builtin_command.h"
#include "platform/command/command_line.h"
#include "platform/command/line_state.h"
#include "platform/dos/dos_path.h"
#include "platform/dos/dos_text.h"

extern char** environ;

namespace platform {

namespace {

bool has_blank(const std::string& text) {
  for (char c : text)
    if (is_blank(c)) return true;
  return false;
}

// The non-empty entries of a list.
std::vector<std::string> entries(const std::string& list, char separator) {
  std::vector<std::string> found;
  for (std::size_t i = 0; i <= list.size();) {
    std::size_t j = list.find(separator, i);
    if (j == std::string::npos) j = list.size();
    if (j > i) found.push_back(list.substr(i, j - i));
    i = j + 1;
  }
  return found;
}

// The host's PATH as DOS shows it: directories by their DOS paths, separated by ';'.
std::string dos_path_list(const std::string& host_list) {
  std::string shown;
  for (const std::string& entry : entries(host_list, ':'))
    shown += (shown.empty() ? "" : ";") + (entry[0] == '/' ? dos_form(entry) : entry);
  return shown;
}

// A DOS path list ("C:\BIN;TOOLS") in the host's form; entries that name no drive we have
// are left out, as the search would pass over them.
std::string host_path_list(const std::string& dos_list) {
  std::string host_list;
  std::string host;
  for (const std::string& entry : entries(dos_list, ';'))
    if (resolve_path(entry, host)) host_list += (host_list.empty() ? "" : ":") + host;
  return host_list;
}

}  // namespace

int set_command(const BuiltinCall& call) {
  if (call.tail.empty()) {
    std::string listing;
    for (char** variable = environ; variable && *variable; ++variable)
      listing += std::string(*variable) + "\n";
    return write_text(call.out, listing) ? 0 : write_failed(call);
  }
  std::size_t equals = call.tail.find('=');
  std::size_t start = call.tail.find_first_not_of(" \t");
  if (equals == std::string::npos || start == equals) return dos_syntax_error(call);
  std::string name = upper(call.tail.substr(start, equals - start));
  std::string value = call.tail.substr(equals + 1);
  set_line_variable(name, value.empty() ? std::nullopt : std::optional<std::string>(value));
  return 0;
}

int path_command(const BuiltinCall& call) {
  std::string list = call.tail;
  if (list.empty()) {
    const char* path = std::getenv("PATH");
    std::string shown = path ? dos_path_list(path) : std::string();
    return write_text(call.out, shown.empty() ? "No Path\n" : "PATH=" + shown + "\n") ? 0
                                                                                      : write_failed(call);
  }
  if (has_blank(list)) return dos_syntax_error(call);
  if (list == ";") {
    set_line_variable("PATH", std::nullopt);
    return 0;
  }
  set_line_variable("PATH", host_path_list(list));
  return 0;
}

}  // namespace platform
