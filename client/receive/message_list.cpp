/*
 * Runs the key loop of the message list. Each key is stored in last_key, the message is fetched if
 * the action needs it, and only then is the action chosen, because the fetch can itself change
 * last_key. Movement keys change top_record and highlight_row and mark the fetched message as out
 * of date. A result of 0 leaves the receive screen and 1 starts the session again.
 */
#include "client/receive/message_list.h"

#include "client/receive/header_index.h"
#include "client/receive/mailbox_actions.h"
#include "client/receive/message_fetch.h"
#include "client/receive/receive_screen.h"
#include "client/receive/receive_state.h"
#include "client/receive/view_actions.h"
#include "client/state/attributes.h"
#include "client/state/message_line.h"
#include "client/state/reply_fields.h"
#include "client/state/result.h"
#include "platform/console/keyboard.h"
#include "winlib/screen.h"

namespace {

namespace keys = platform::keys;

constexpr int last_row = ReceiveState::window_rows - 1;
constexpr int decode_key = keys::esc;  // put into last_key by extract_headers

void show_row(int row, int attribute) { put_text(receive_state.window_lines[row], 8 + row, 6, attribute); }

// The first record of the last full window (0 when fewer than 12 records).
int last_top() {
  int top = receive_state.record_count - ReceiveState::window_rows;
  return top < 0 ? 0 : top;
}

bool needs_message(int key) {
  switch (key) {
    case keys::f2:
    case keys::f7:
    case keys::f8:
    case keys::f9:
      return true;
    case keys::f3:
    case keys::f4:
      // Print and save work on the tagged messages when there are some, so the highlighted one is
      // fetched only when nothing is tagged.
      return receive_state.tagged_count <= 0;
    default:
      return false;
  }
}

// Brings the highlighted message into "korvel.rec" unless it is there already; failed when
// the fetch failed (already shown).
Result prepare_message(int key) {
  bool fetch = needs_message(key);
  if (!fetch && key != keys::f3 && key != keys::f4) return Result::done;
  for (int row : {22, 23})
    for (int column = 0; column < 80; ++column) put_cell(' ', row, column, attr_black);
  if (!fetch || !receive_state.fetch_needed) return Result::done;
  set_message("Working, please wait... ");
  show_status();
  if (!fetch_message(message_number(highlighted_position()))) return Result::failed;
  // Runs only after a fresh fetch, and may turn last_key into Decode, which the caller's switch
  // then acts on.
  extract_headers();
  return Result::done;
}

// A failure leaves the receive screen, unless the mailbox changed under the list: then the
// session starts again with a fresh listing.
int leave() { return receive_state.restart_needed ? 1 : 0; }

}  // namespace

int navigate(uint16_t key) {
  ReceiveState& s = receive_state;
  switch (key >> 8) {
    case 0x47:  // Home
      s.top_record = 0;
      s.highlight_row = 0;
      break;
    case 0x48:  // Up
      if (s.highlight_row > 0) {
        // Only the old row is repainted here; the key loop highlights the new one on its next
        // pass, so the window need not be read again.
        show_row(s.highlight_row, attr_normal);
        --s.highlight_row;
        s.fetch_needed = s.filter_needed = true;
        return 1;
      }
      if (s.top_record > 0) --s.top_record;
      break;
    case 0x50:  // Down
      if (s.highlight_row < last_row) {
        show_row(s.highlight_row, attr_normal);
        // The highlight stops on the last record when the window is not full.
        if (highlighted_position() + 1 < s.record_count) ++s.highlight_row;
        s.fetch_needed = s.filter_needed = true;
        return 1;
      }
      s.top_record = static_cast<int16_t>(s.top_record + 1 <= last_top() ? s.top_record + 1 : last_top());
      break;
    case 0x51:  // PgDn: a full window
      // With 40 records the last full window starts at 28, so from 0 the top goes to 12, 24 and
      // then 28, where it stays.
      s.top_record =
          static_cast<int16_t>(s.top_record + 12 < s.record_count - 12 ? s.top_record + 12 : last_top());
      s.highlight_row = 0;
      break;
    case 0x49:  // PgUp: eleven rows
      // One row less than a window, so the old top record stays in view on the last row: from 24
      // the top goes to 13. From 11 or less it goes to 0.
      s.top_record = static_cast<int16_t>(s.top_record - 11 < 0 ? 0 : s.top_record - 11);
      s.highlight_row = 0;
      break;
    case 0x4F:  // End
      s.top_record = static_cast<int16_t>(last_top());
      // With 5 records the highlight lands on row 4, and an empty list keeps it on row 0.
      s.highlight_row = static_cast<int16_t>(s.record_count <= ReceiveState::window_rows
                                                 ? (s.record_count > 0 ? s.record_count - 1 : 0)
                                                 : last_row);
      break;
    default:
      return 1;
  }
  s.fetch_needed = s.filter_needed = true;
  return load_window();
}

int run_message_list() {
  for (;;) {
    show_row(receive_state.highlight_row, reverse_attr(attr_normal));
    set_cursor(25, 0);
    uint16_t key = get_key();
    // Must be set before the message is prepared, because extract_headers passes over a binary
    // block when the key is Forward.
    reply_fields.last_key = key;
    // Decode shares its value with Escape, so the user's own Escape has to leave here; in the
    // switch below that value can then only mean a binary file was found.
    if (key == keys::esc) return 0;
    if (key == keys::enter) reply_fields.last_key = keys::f2;
    if (prepare_message(reply_fields.last_key) != Result::done) return leave();
    int result = 1;
    switch (reply_fields.last_key) {
      case decode_key:
        result = decode_binary();
        break;
      case keys::f1:
        show_receive_help();
        break;
      case keys::f2:
        result = view_message();
        break;
      case keys::f3:
        result = print_messages();
        break;
      case keys::f4:
        result = save_messages();
        break;
      case keys::f5:
        result = toggle_tag();
        break;
      case keys::f6:
        // Delete, forward and reply end the loop even on success, so that the list is built again
        // by a new session.
        return delete_messages() ? 1 : leave();
      case keys::f7:
        filter_message();
        result = view_message();
        break;
      case keys::f8:
        return forward_message() ? 1 : leave();
      case keys::f9:
        return reply_message() ? 1 : leave();
      default:
        result = navigate(key);
        break;
    }
    if (!result) return leave();
  }
}
