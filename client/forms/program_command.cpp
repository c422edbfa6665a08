#include "client/forms/program_command.h"

#include <cstdio>
#include <string>
#include <vector>

#include "client/state/message_line.h"
#include "client/state/profile.h"
#include "platform/command/command.h"
#include "platform/command/program_arguments.h"

namespace {

// Room for a command of a profile line, a blank and a 40-character file name.
constexpr int line_size = Profile::value_size + 1 + 40 + 1;

int run_with_file(const char* command, const char* file_name) {
  char line[line_size];
  std::snprintf(line, sizeof line, "%s %s", command, file_name);
  return run_program_line(line);
}

}  // namespace

int run_editor(const char* file_name) {
  return run_with_file(text_is_set(profile.editor) ? profile.editor : "kwi", file_name);
}

bool viewer_is_set() { return text_is_set(profile.viewer); }

int run_viewer(const char* file_name) { return run_with_file(profile.viewer, file_name); }

int run_program_line(const char* line) {
  // The program's name as the interpreter will take it: quotes may hold a blank.
  const std::vector<std::string> words = platform::split_arguments(line);
  const std::string first_word = words.empty() ? std::string() : words[0];
  if (!platform::is_internal_command(first_word) && platform::find_program(first_word).empty()) {
    // Short enough for a first word of the profile's 25 characters and the key prompt.
    set_message("Could not start '%s',", first_word.c_str());
    press_any_key();
    return -1;
  }
  return platform::run_command_line(line);
}
