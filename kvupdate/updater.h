// One run of the updater: mount the package share, run the make utility on the update
// makefile kept there, unmount the share.
#pragma once

#include <string>

namespace kvupdate {

// Runs a command line through the command interpreter.
using RunLine = int (*)(const std::string& line);

// The exit status when the make utility failed, so that the copy may not be current.
inline constexpr int update_failed_status = 1;

// The whole run, printing on standard output; the exit status (0 when the update ran, 255
// on a settings error, update_failed_status when the make utility failed).
int run_update(RunLine run_line);

}  // namespace kvupdate
