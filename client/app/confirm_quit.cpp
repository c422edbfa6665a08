/*
 * Draws a small box, reads a one-character answer into the shared message line, then exits the
 * process or blanks the box.
 */
#include "client/app/confirm_quit.h"

#include <cstdlib>
#include <cstring>

#include "client/state/attributes.h"
#include "client/state/message_line.h"
#include "winlib/input_field.h"
#include "winlib/screen.h"

void confirm_quit() {
  draw_box(8, 26, 12, 53, attr_field, 0);
  clear_area(9, 27, 11, 52, attr_field);
  put_text("  ARE YOU SURE (Y/N)?   ", 10, 27, attr_field);
  std::strcpy(message_line.text, "y");
  // Escape leaves the box standing; draw_main_screen clears it on the main loop's next round.
  if (input_field(message_line.text, 1, 10, 50, attr_normal, 0) == input_cancelled) return;
  if (message_line.text[0] == 'Y' || message_line.text[0] == 'y') {
    clear_screen(attr_black);
    std::exit(0);
  }
  clear_area(8, 26, 12, 53, attr_black);
}
