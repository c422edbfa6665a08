#include "client/forms/user_programs.h"

#include <cstdio>

#include "client/forms/program_command.h"
#include "client/state/profile.h"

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
