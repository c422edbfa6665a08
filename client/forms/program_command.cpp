#include "client/forms/program_command.h"

#include <string>
#include <vector>

#include "client/state/message_line.h"
#include "platform/command/command.h"
#include "platform/command/program_arguments.h"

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
