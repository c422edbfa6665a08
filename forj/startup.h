// The make utility's entry: the command line, the makefile, the built-in macros and suffix
// rules, the -p listing, making the targets and the exit status.
#pragma once

#include <cstdio>

#include "forj/make_state.h"

namespace forj {

// Runs the whole program; the exit status.
int forj_main(int argc, char** argv, Host& host);

// The built-in macros and suffix rules, in their order.
void define_builtins(Make& make);

// The macro table and the rule store, as -p shows them.
void print_database(const Make& make, std::FILE* out);

}  // namespace forj
