// The makefile reader: logical lines (continuations joined, comments removed, blank lines
// passed over), macro definitions, rule lines and the command lines under them.
#pragma once

#include "forj/make_state.h"
#include "forj/text_input.h"

namespace forj {

// Reads one logical line into the buffer; false at the end of the makefile.
bool get_line(Make& make, LineBuffer& buffer, TextInput& input);

// Reads the whole makefile into the macro table and the rule store.
void read_makefile(Make& make, TextInput& input);

}  // namespace forj
