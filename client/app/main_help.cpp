#include "client/app/main_help.h"

#include "client/state/message_line.h"
#include "winlib/browse_file.h"

// The browser itself says nothing when it cannot show a file, so the user is told here.
void show_help_file(const char* name) {
  const int result = browse_file(3, 1, 22, 78, name);
  if (result == browse_no_file) {
    set_message("Could not open the '%s' file,", name);
    press_any_key();
  } else if (result == browse_no_memory) {
    set_message("Not enough memory to show the '%s' file,", name);
    press_any_key();
  }
}

void main_help() { show_help_file("kv_main.hlp"); }
