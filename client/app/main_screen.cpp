/*
 * Paints the fixed parts of the screen at absolute columns, so a text's length decides where its
 * neighbour must begin.
 */
#include "client/app/main_screen.h"

#include "client/state/attributes.h"
#include "client/state/profile.h"
#include "winlib/screen.h"

namespace {

void blank_row(int row, int attribute) {
  for (int column = 0; column < 80; ++column) put_cell(' ', row, column, attribute);
}

}  // namespace

void draw_title_and_bar() {
  blank_row(0, attr_black);
  put_text("KORVEL 1.6.4", 0, 33, attr_title);
  // Help lands on column 50 and Quit on 65, as in main_bar without its underscores; a label moved
  // here has to move there too.
  put_text("  Send           Receive        Options ", 1, 0, attr_normal);
  put_text("          Help           Quit          ", 1, 40, attr_normal);
}

void draw_main_screen() {
  clear_area(2, 0, 23, 79, attr_black);
  set_cursor(25, 0);
  draw_title_and_bar();
  blank_row(23, attr_normal);
  put_text("System: ", 23, 22, attr_normal);
  put_text(profile.system, 23, 30, attr_field);
  put_text("User: ", 23, 42, attr_normal);
  put_text(profile.user_id, 23, 48, attr_field);
  // Row 24 is not blanked first: the pieces join without gaps (0 + 9 = 9, 9 + 2 = 11, up to 76 + 4
  // = 80) and so cover it.
  put_text("   Help: ", 24, 0, attr_normal);
  put_text("F1", 24, 9, attr_field);
  put_text("    Select options: ", 24, 11, attr_normal);
  put_text("<- ->", 24, 31, attr_field);
  put_text("    Pull down menus: ", 24, 36, attr_normal);
  put_text("ENTER ", 24, 57, attr_field);
  put_text("    Quit: ", 24, 63, attr_normal);
  put_text("ESC", 24, 73, attr_field);
  put_text("    ", 24, 76, attr_normal);
}
