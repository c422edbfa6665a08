// One run of the updater: mount the package share, run the make utility on the update
// makefile kept there, unmount the share.
#pragma once

#include <string>

namespace kvupdate {

// Runs a command line through the command interpreter.
using RunLine = int (*)(const std::string& line);

// The whole run, printing on standard output; the exit status (255 on a settings error).
int run_update(RunLine run_line);

}  // namespace kvupdate
