// The command lines of the user's editor and viewer, and the run of a command line whose
// program the user must be told about when it is not there.
#pragma once

// Runs the editor on the file: "<editor> <file>", or "kwi <file>" when no editor is set.
int run_editor(const char* file_name);

// Runs the viewer on the file ("<viewer> <file>"). Only called when a viewer is set.
int run_viewer(const char* file_name);

// True when the profile names a viewer; otherwise files are shown in the built-in browser.
bool viewer_is_set();

// Runs a command line through the command interpreter and waits for it. When its first word
// names neither an internal command nor a program that can be found, nothing is run and the
// user is told on row 24: the interpreter's own complaint would go to the normal screen and
// be gone when the client takes the terminal back. The exit status of what ran, or -1.
int run_program_line(const char* line);
