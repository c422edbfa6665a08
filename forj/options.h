// The option settings of one run, set at start-up and read while making and running.
#pragma once

namespace forj {

struct Options {
  bool opt_all = false;          // -a: every target counts as out of date
  bool opt_ignore = false;       // -i or .IGNORE: command failures are reported and ignored
  bool opt_execute = true;       // -n turns it off: commands are only echoed
  bool opt_print = false;        // -p: list macros and rules after reading
  bool opt_question = false;     // -q: run nothing, the exit status tells
  bool opt_suffix_rules = true;  // -r turns it off
  bool opt_silent = false;       // -s or .SILENT
  bool opt_touch = false;        // -t: touch instead of rebuilding
};

}  // namespace forj
