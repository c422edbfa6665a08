// korvel: the mail client. It takes no arguments; it needs a terminal of 80 by 25.
#include <cstdio>

#include "client/shell/main_loop.h"
#include "platform/console/terminal.h"

int main() {
  if (!platform::terminal_present()) {
    std::fprintf(stderr, "korvel: standard input and output must be a terminal\n");
    return 1;
  }
  // The interrupt routine is in place before the terminal is taken, so an early Ctrl-C never
  // ends the program with the terminal still in full-screen mode.
  start_client();
  platform::terminal_start();
  main_loop();
}
