// korvel: the mail client. It takes no arguments; it needs a terminal of 80 by 25.
#include <cstdio>

#include "client/app/main_loop.h"
#include "client/forms/profile_form.h"
#include "client/net/waiting_hint.h"
#include "client/state/attributes.h"
#include "platform/console/terminal.h"
#include "platform/dos/file_size_limit.h"
#include "winlib/screen.h"

int main() {
  platform::fail_writes_past_file_size_limit();
  if (!platform::terminal_present()) {
    std::fprintf(stderr, "korvel: standard input and output must be a terminal\n");
    return 1;
  }
  // The interrupt routine is in place before the terminal is taken, so an early Ctrl-C never
  // ends the program with the terminal still in full-screen mode.
  start_client();
  install_waiting_hint();
  platform::terminal_start();
  // Escape in the first-start form: the user chose not to set up the client now.
  if (load_profile() != 0) {
    clear_screen(attr_black);
    return 0;
  }
  main_loop();
}
