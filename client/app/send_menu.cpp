#include "client/app/send_menu.h"

#include <cstring>

#include "client/send/send_mail.h"
#include "client/forms/file_actions.h"
#include "client/app/main_help.h"
#include "client/app/menu_tables.h"
#include "client/forms/password.h"
#include "client/state/attributes.h"
#include "client/state/message_line.h"
#include "client/state/switches.h"
#include "platform/dos/dos_path.h"
#include "winlib/screen.h"

namespace {

// A send of one kind: the password first, then the switch and the send itself.
int send_with(char mail_many) {
  if (verify_password() != 0) return -1;
  switches.mail_many = mail_many;
  send_mail();
  return 0;
}

}  // namespace

int send_menu() {
  for (;;) {
    char answer[16];
    std::strcpy(answer, "   ");
    const int result = pull_down_menu(send_table, answer, 3, menu_entries, attr_normal);
    if (result == menu_to_left || result == menu_to_right) return 0;
    if (result == menu_help) {
      clear_area(2, 0, 23, 79, attr_black);
      show_help_file("kv_send.hlp");
      continue;
    }
    switch (answer[1]) {
      case 'E':
      case 'A':
        save_region(0, 0, 24, 79);
        if (answer[1] == 'E') edit_mail();
        else attach_file();
        restore_region();
        continue;
      case 'S':
        return send_with('n');
      case 'M':
        return send_with('y');
      case 'B':
        // Checked before the password, so a missing encoder costs no login.
        if (!platform::file_exists("uuencode.exe")) {
          set_message("Could not find the 'uuencode.exe' file,");
          press_any_key();
          return 0;
        }
        switches.binary_send = 'y';
        return send_with('n');
      default:
        return 0;
    }
  }
}
