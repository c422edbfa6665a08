// Which line of a received message opens a uuencoded block, as the client's Decode and
// uudecode both take it, so that the two always agree on the block and on its name.
//
// Both read the message as text, in lines of at most begin_line_limit characters (a longer
// line goes on as the next one), and look only at the first begin_search_lines of them. A
// begin line is "begin 644 ", a name of 1 to 12 printable characters other than the blank,
// then nothing but blanks and carriage returns up to the line feed. Any other line, also one
// that starts with "begin", is no begin line: the search goes on past it.
#pragma once

#include <string>
#include <string_view>

namespace safe_name {

inline constexpr int begin_search_lines = 99;
inline constexpr int begin_line_limit = 78;

// The name the line gives, or an empty text when it is no begin line. The line may end in
// its line feed or not.
std::string begin_line_name(std::string_view line);

}  // namespace safe_name
