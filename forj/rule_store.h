// Storing rule lines on names, and the checks run once the makefile has been read.
#pragma once

#include "forj/make_state.h"

namespace forj {

// Attaches a rule line to the name: clears a special name given nothing, replaces a suffix
// rule's commands, refuses a second command list or mixed single and double colons.
void add_rule_line(Make& make, Name* name, Dependant* dependants, Command* commands, bool double_colon);

// Ends the run with "circular dependency from `%s'" when a name depends on itself through
// the makefile's explicit dependants.
void check_cycles(Make& make);

// The dependants of .PRECIOUS are never removed when a command fails.
void mark_precious(Make& make);

// True when the name has at least one rule line.
inline bool has_rule_lines(const Name* name) { return name->rule_lines != nullptr; }

}  // namespace forj
