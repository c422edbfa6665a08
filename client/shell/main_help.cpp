#include "client/shell/main_help.h"

#include "client/state/message_line.h"
#include "winlib/browse_file.h"

namespace {
constexpr char main_help_file[] = "kv_main.hlp";
}

// The browser itself says nothing when it cannot show a file, so the user is told here.
void main_help() {
  const int result = browse_file(3, 1, 22, 78, main_help_file);
  if (result == -2) {
    set_message("Could not open the '%s' file,", main_help_file);
    press_any_key();
  } else if (result == -1) {
    set_message("Not enough memory to show the '%s' file,", main_help_file);
    press_any_key();
  }
}
