#include "client/app/send_menu.h"

#include "client/app/pull_down.h"
#include "client/forms/file_actions.h"
#include "client/forms/password.h"
#include "client/send/send_mail.h"
#include "client/state/message_line.h"
#include "client/state/switches.h"
#include "platform/dos/dos_path.h"

namespace {

// A send of one kind: the password first, then the switch and the send itself.
int send_with(char mail_many) {
  if (verify_password() != 0) return -1;
  switches.mail_many = mail_many;
  send_mail();
  return 0;
}

int binary_send() {
  // Checked before the password, so a missing encoder costs no login.
  if (!platform::file_exists("uuencode.exe")) {
    report_message("Could not find the '%s' file,", "uuencode.exe");
    return 0;
  }
  switches.binary_send = 'y';
  return send_with('n');
}

const PullDownEntry send_entries[] = {
    {.label = " Edit Mail", .action = [] { return on_saved_screen(edit_mail); }, .stays_open = true},
    {.label = " Send Mail", .action = [] { return send_with('n'); }, .stays_open = false},
    {.label = " Mail Many", .action = [] { return send_with('y'); }, .stays_open = false},
    {.label = " Binary Send", .action = binary_send, .stays_open = false},
    {.label = " Attach File", .action = [] { return on_saved_screen(attach_file); }, .stays_open = true},
};

}  // namespace

int send_menu() { return run_pull_down(send_entries, "kv_send.hlp"); }
