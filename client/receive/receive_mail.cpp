/*
 * Runs one receive session after another until one returns zero. A session logs in twice: the pop
 * login checks the password and whether there is mail, and the vesk login supplies the headers
 * that are indexed and shown. The steps share receive_state, and a failed step ends the session
 * before the list opens.
 */
#include "client/receive/receive_mail.h"

#include <cstring>

#include "client/forms/password.h"
#include "client/net/session.h"
#include "client/receive/header_index.h"
#include "client/receive/message_list.h"
#include "client/receive/receive_screen.h"
#include "client/receive/receive_state.h"
#include "client/state/message_line.h"
#include "client/state/profile.h"
#include "client/state/reply_fields.h"
#include "client/state/switches.h"

namespace {

void show_working() {
  set_message("Working, please wait... ");
  show_status();
}

// Tag marks are blanks, not zero bytes. Both flags start true because korvel.rec may still hold a
// message from an earlier session.
void reset_session() {
  ReceiveState& s = receive_state;
  std::memset(s.tag_marks, ' ', sizeof s.tag_marks);
  s.highlight_row = 0;
  s.tagged_count = 0;
  s.fetch_needed = true;
  s.filter_needed = true;
}

}  // namespace

int receive_session() {
  show_working();
  if (profile.password[0] == '\0' || profile.password[0] == ' ') {
    if (ask_password() != 0) return 0;
  }
  receive_state.message_length = 0;
  receive_state.restart_needed = false;
  receive_state.listing_cut = false;
  if (connect_service("pop") != 0) {
    // A wrong password or an empty mailbox: the next receive asks for the password again.
    clear_password();
    return 0;
  }
  close_session();
  show_working();
  if (switches.message_count <= 0) return 0;
  if (connect_service("vesk") != 0) return 0;
  // Every record is numbered from the count of the login that lists them.
  receive_state.base_count = switches.message_count;
  // The mailbox may have been emptied between the two logins.
  if (receive_state.base_count <= 0) {
    close_session();
    return 0;
  }
  if (fetch_headers() != 0) {
    drop_connection();
    return 0;
  }
  close_session();
  if (!index_headers()) return 0;
  receive_state.top_record = 0;
  if (!load_window()) return 0;
  reset_session();
  draw_receive_screen();
  return run_message_list();
}

int receive_mail() {
  while (receive_session() != 0) {}
  reply_fields.reply_address[0] = '\0';
  return 0;
}
