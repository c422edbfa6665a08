// The rebuild decision: which names are older than what they depend on, and what to do
// about them (run their commands, touch them, or only report).
#pragma once

#include "forj/make_state.h"

namespace forj {

// Makes the name and everything it depends on; 1 when -q finds it out of date, else 0.
int make_name(Make& make, Name* name, int depth);

// Reads the name's file time (0 for no such file).
void read_time(Make& make, Name* name);

// Gives a name without commands a rule line from the suffix rules; true when one fits.
bool try_suffix_rules(Make& make, Name* name);

// Sets the file's time to now, or reports that it could not.
void touch_name(Make& make, Name* name);

}  // namespace forj
