#include "client/app/on_interrupt.h"

#include <cstdlib>

#include "client/state/attributes.h"
#include "winlib/screen.h"

void on_interrupt() {
  restore_region();  // puts back what an open pull-down or window covered, if anything is saved
  // Written after the restore: a window saved over the whole screen would otherwise put row 24
  // back over the notice, and the program would end without saying why.
  put_text("KORVEL INTERUPT", 24, 33, attr_title);
  std::exit(255);
}
