#include "client/shell/on_interrupt.h"

#include <cstdlib>

#include "client/shell/attributes.h"
#include "winlib/screen.h"

void on_interrupt() {
  put_text("KORVEL INTERUPT", 24, 33, attr_title);
  restore_region();  // puts back what an open pull-down covered, if anything is saved
  std::exit(255);
}
