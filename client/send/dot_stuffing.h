// The transparency rule of SMTP for the message text: a line that begins with '.' goes out
// with one more '.' in front. A line begins at the start of a text and after every line
// feed, also where one chunk ends and the next begins, so the state is carried across.
#pragma once
#include <cstddef>

struct DotStuffing {
  bool at_line_start = true;

  // Copies `count` bytes of `in` to `out` with the rule applied and returns the count
  // written; `out` must hold count + count / 2 + 1 bytes. Zero bytes pass like any other.
  std::size_t apply(const char* in, std::size_t count, char* out);
};
