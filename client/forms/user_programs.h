// The user's own editor and viewer, as the profile names them: the file actions and the
// receive screen's actions start them the same way, with the same check that they are there.
#pragma once

// Runs the editor on the file: "<editor> <file>", or "kwi <file>" when no editor is set.
// The exit status, or -1 when the editor could not be started (already reported).
int run_editor(const char* file_name);

// Runs the viewer on the file ("<viewer> <file>"). Only called when a viewer is set. The
// exit status, or -1 when the viewer could not be started (already reported).
int run_viewer(const char* file_name);

// True when the profile names a viewer; otherwise files are shown in the built-in browser.
bool viewer_is_set();
