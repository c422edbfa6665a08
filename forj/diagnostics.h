// The two ways the make utility ends a run with a message on standard error.
#pragma once

namespace forj {

// The word in front of every message the make utility writes.
inline constexpr const char* program_name = "make";

// Thrown to end the run with an exit status once everything has been said; the program's
// entry catches it, so that the modules stay usable from tests.
struct Stop {
  int status;
};

// "make: " text, a line end, then the run ends with status 1.
[[noreturn]] void fatal(const char* format, ...) __attribute__((format(printf, 1, 2)));

// The same, with " near line N" before the line end while a makefile is being read
// (line_number is not 0).
[[noreturn]] void syntax_error(long line_number, const char* format, ...)
    __attribute__((format(printf, 2, 3)));

}  // namespace forj
