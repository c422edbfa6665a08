// korvel: the mail client. It takes no arguments; it needs a terminal of 80 by 25.
#include <cstdio>

#include "client/shell/main_loop.h"
#include "platform/terminal.h"

int main() {
  if (!platform::terminal_present()) {
    std::fprintf(stderr, "korvel: standard input and output must be a terminal\n");
    return 1;
  }
  platform::terminal_start();
  start_client();
  main_loop();
}
