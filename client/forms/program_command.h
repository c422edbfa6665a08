// The run of a command line whose program the user must be told about when it is not there.
#pragma once

// Runs a command line through the command interpreter and waits for it. When its first word
// names neither an internal command nor a program that can be found, nothing is run and the
// user is told on row 24: the interpreter's own complaint would go to the normal screen and
// be gone when the client takes the terminal back. The exit status of what ran, or -1.
int run_program_line(const char* line);
