// Running the commands of a name that has to be rebuilt: expansion, the '@' and '-'
// prefixes, the echo, the start of the program, and what a failing command leaves behind.
#pragma once

#include <string>

#include "forj/make_state.h"

namespace forj {

// The most words a command may have. Its length is bounded only by the expanded line.
inline constexpr std::size_t most_words = 48;

void run_rule_commands(Make& make, Name* name, RuleLine* line);
void run_all_commands(Make& make, Name* name);

// The command's exit status, or -1 when it cannot be started.
int run_command(Make& make, const std::string& text);

// The interpreter's exit status, or -1.
int run_via_interpreter(Make& make, const std::string& text);

}  // namespace forj
