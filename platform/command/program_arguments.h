// How a started program's arguments are cut from its command line.
//
// On DOS a program receives its arguments as one command tail, which the program's own C
// start-up code cuts into words. Every program this layer starts gets its words by that same
// rule, so a quoted argument arrives as one word without its quotes:
//   - arguments are separated by blanks and tabs outside double quotes;
//   - 2n backslashes before a '"' give n backslashes, and the '"' opens or closes a quote;
//   - 2n+1 backslashes before a '"' give n backslashes and a literal '"';
//   - any other backslash is literal;
//   - a quoted empty text ("") is an empty argument;
//   - a quote left open runs to the end of the line.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace platform {

std::vector<std::string> split_arguments(std::string_view line);

}  // namespace platform
