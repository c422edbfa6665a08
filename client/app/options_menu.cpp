#include "client/app/options_menu.h"

#include <cstdlib>

#include "client/app/pull_down.h"
#include "client/forms/file_actions.h"
#include "client/forms/password.h"
#include "client/forms/profile_form.h"
#include "client/state/attributes.h"
#include "client/state/message_line.h"
#include "platform/command/command.h"
#include "platform/console/terminal.h"
#include "platform/dos/dos_path.h"
#include "winlib/screen.h"

namespace {

int change_profile() {
  if (edit_profile() != 0) return 0;
  // A new user or host makes the old password meaningless: it is asked for and checked now.
  clear_password();
  verify_password();
  return 0;
}

int shell_to_dos() {
  clear_screen(attr_black);
  set_cursor(0, 0);
  // Stays for the rest of the run, as the interpreter's own setting would.
  ::setenv("PROMPT", "[$P]-Type 'EXIT' To Return$G", 1);
  platform::run_command_line("command");
  clear_screen(attr_black);
  set_cursor(25, 0);
  return 0;
}

int kv_update() {
  if (!platform::file_exists("kvupdate.exe")) {
    report_message("Could not find the '%s' file,", "kvupdate.exe");
    return 0;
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
  return 0;
}

const PullDownEntry options_entries[] = {
    {.label = " Change Profile", .action = change_profile, .stays_open = false},
    {.label = " Maillist Edit",
     .action = [] { return on_saved_screen(edit_mailing_list); },
     .stays_open = false},
    {.label = " View DOS File", .action = [] { return on_saved_screen(view_dos_file); }, .stays_open = true},
    {.label = " Shell to DOS", .action = shell_to_dos, .stays_open = false},
    {.label = " KV-Update", .action = kv_update, .stays_open = false},
};

}  // namespace

int options_menu() { return run_pull_down(options_entries, "kv_opts.hlp"); }
