// What a command line keeps for itself. On DOS each line of a makefile or an update script is
// its own COMMAND /c with a copy of the environment: a variable that SET or PATH changes holds
// for that line and the programs it starts, and is gone afterwards; ERRORLEVEL is the status
// of the last program that line started. The lines run inside one (IF's command, COMMAND /c)
// belong to the outermost line.
#pragma once

#include <optional>
#include <string>

namespace platform {

// Held by run_command_line for the time it runs; the outermost one starts the line's state
// and, when it ends, gives every variable changed meanwhile its value from before.
class LineState {
 public:
  LineState();
  ~LineState();
  LineState(const LineState&) = delete;
  LineState& operator=(const LineState&) = delete;
};

// Sets (a value) or removes (none) an environment variable for the rest of the line.
void set_line_variable(const std::string& name, const std::optional<std::string>& value);

// The exit status of the last program started on this line; 0 when none was.
int line_errorlevel();
void note_program_status(int status);

}  // namespace platform
