#include "client/app/options_menu.h"

#include <cstdlib>
#include <cstring>

#include "client/forms/file_actions.h"
#include "client/app/main_help.h"
#include "client/app/menu_tables.h"
#include "client/forms/password.h"
#include "client/forms/profile_form.h"
#include "client/state/attributes.h"
#include "client/state/message_line.h"
#include "platform/console/terminal.h"
#include "platform/command/command.h"
#include "platform/dos/dos_path.h"
#include "winlib/screen.h"

namespace {

void change_profile() {
  if (edit_profile() != 0) return;
  // A new user or host makes the old password meaningless: it is asked for and checked now.
  clear_password();
  verify_password();
}

void shell_to_dos() {
  clear_screen(attr_black);
  set_cursor(0, 0);
  // Stays for the rest of the run, as the interpreter's own setting would.
  ::setenv("PROMPT", "[$P]-Type 'EXIT' To Return$G", 1);
  platform::run_command_line("command");
  clear_screen(attr_black);
  set_cursor(25, 0);
}

void kv_update() {
  if (!platform::file_exists("kvupdate.exe")) {
    set_message("Could not find the 'kvupdate.exe' file,");
    press_any_key();
    return;
  }
  clear_screen(attr_black);
  set_cursor(0, 0);
  {
    // The user reads what kvupdate and the builds it ran wrote, with the prompt under it.
    platform::KeepChildScreen keep;
    platform::run_command_line("kvupdate.exe");
    put_text("PRESS ANY KEY TO CONTINUE... ", 24, 26, attr_title);
    get_key();
  }
  clear_screen(attr_black);
  set_cursor(25, 0);
}

}  // namespace

int options_menu() {
  for (;;) {
    char answer[18];
    std::strcpy(answer, "   ");
    const int result = pull_down_menu(options_table, answer, 3, menu_entries, attr_normal);
    if (result == menu_to_left || result == menu_to_right) return 0;
    if (result == menu_help) {
      clear_area(2, 0, 23, 79, attr_black);
      show_help_file("kv_opts.hlp");
      continue;
    }
    switch (answer[1]) {
      case 'C':
        change_profile();
        return 0;
      case 'M':
        save_region(0, 0, 24, 79);
        edit_mailing_list();
        restore_region();
        return 0;
      case 'V':
        save_region(0, 0, 24, 79);
        view_dos_file();
        restore_region();
        continue;
      case 'S':
        shell_to_dos();
        return 0;
      case 'K':
        kv_update();
        return 0;
      default:
        return 0;
    }
  }
}
