/*
 * Sets up the screen and the interrupt handler once, then repeats draw, bar choice and dispatch.
 * What the menus return is ignored, so a finished, failed or cancelled action just leads to the
 * next round.
 */
#include "client/app/main_loop.h"

#include "client/app/confirm_quit.h"
#include "client/app/help_menu.h"
#include "client/app/main_help.h"
#include "client/app/main_screen.h"
#include "client/app/on_interrupt.h"
#include "client/app/options_menu.h"
#include "client/app/send_menu.h"
#include "client/receive/receive_mail.h"
#include "client/state/attributes.h"
#include "client/state/switches.h"
#include "platform/dos/interrupt.h"
#include "winlib/menu.h"
#include "winlib/screen.h"

void start_client() {
  init_screen();
  // on_interrupt draws through the window library, hence init_screen first.
  platform::install_interrupt(on_interrupt);
  clear_screen(attr_black);
  draw_title_and_bar();
}

void main_loop_once() {
  // Binary Send leaves 'y' here; without this reset a later Send Mail would run with the switch
  // still on.
  switches.binary_send = 'n';
  draw_main_screen();
  int choice = menu_bar(main_bar, attr_normal, attr_normal);
  for (int column = 0; column < 80; ++column) put_cell(' ', 23, column, attr_black);
  switch (choice) {
    case 'S':
      send_menu();
      break;
    case 'R':
      receive_mail();
      break;
    case 'O':
      options_menu();
      break;
    case 'H':
      help_menu();
      break;
    case 'Q':
    case menu_cancelled:
      confirm_quit();
      break;
    case menu_help:
      main_help();
      break;
    default:
      break;
  }
}

void main_loop() {
  for (;;) main_loop_once();
}
