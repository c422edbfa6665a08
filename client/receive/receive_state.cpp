/*
 * Holds the shared receive state and converts list positions, newest first, into the host's
 * numbering, which depends on the count of a login.
 */
#include "client/receive/receive_state.h"

#include "client/net/connection.h"
#include "client/net/session.h"
#include "client/state/message_line.h"
#include "client/state/profile.h"
#include "client/state/switches.h"
#include "platform/net/net.h"

ReceiveState receive_state{};

int highlighted_position() { return receive_state.top_record + receive_state.highlight_row; }

int message_number(int position) { return receive_state.base_count - position; }

bool holds_record(int position) { return position >= 0 && position < receive_state.record_count; }

// With base_count 10, position 2 is message 8; after a login announcing 12 it becomes 12 - 8 + 1 =
// 5, counted from 1.
int host_position(int position, int count) { return count - message_number(position) + 1; }

Result connect_mailbox(const char* service) {
  if (connect_service(service) != 0) return Result::failed;
  // A larger count is accepted, since new mail leaves the older numbers unchanged.
  if (switches.message_count >= receive_state.base_count) return Result::done;
  set_message("Mailbox changed on <%s>, listed again,", profile.system);
  press_any_key();
  close_session();
  receive_state.restart_needed = true;
  return Result::failed;
}

void drop_connection() {
  platform::net_close(connection.socket_handle);
  connection.socket_handle = -1;
}
