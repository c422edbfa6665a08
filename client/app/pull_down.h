// A pull-down of the main bar as a table: each entry's label (its hot key is the second
// character, after the blank), what it does, and whether the pull-down opens again after it.
#pragma once

#include <span>

struct PullDownEntry {
  const char* label;
  int (*action)();
  bool stays_open;
};

// Runs the pull-down under the bar's current entry until an entry that does not stay open
// ends it (the result of its action), or Esc, Left or Right leaves it (0). F1 shows the
// help file and opens the pull-down again; without a help file the pull-down is its own help.
int run_pull_down(std::span<const PullDownEntry> entries, const char* help_file);

// Runs a file action with the whole screen saved around it and restored after it. Its result
// for the pull-down is 0: the action has shown its own failures.
int on_saved_screen(int (*work)());
