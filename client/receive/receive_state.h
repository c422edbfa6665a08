// The receive state: what the receive screen, the message fetch and the message actions share
// for one receive session. The list shows the header index "korvel.hdr" twelve records at a
// time; the record at list position p (0 = newest) is message number base_count - p.
#pragma once
#include <cstdint>

#include "client/state/result.h"

struct ReceiveState {
  static constexpr int max_records = 300;  // the index never holds more
  static constexpr int window_rows = 12;
  static constexpr int line_size = 81;      // one list row: 66 characters and the terminator
  static constexpr int summary_width = 76;  // a stored summary line; 78 bytes with CR LF
  static constexpr int record_size = 78;

  int16_t record_count;                       // records in "korvel.hdr", 0 to 300
  int32_t record_offsets[max_records + 1];    // entry k: first byte of record k
  char window_lines[window_rows][line_size];  // the text of the 12 list rows
  int16_t top_record;                         // record shown in the first list row
  int16_t highlight_row;                      // 0 to 11
  char tag_marks[max_records];                // by list position: '*' tagged, ' ' not
  int16_t tagged_count;
  bool fetch_needed;         // "korvel.rec" does not hold the highlighted message, or it is not marked opened
  bool filter_needed;        // "korvel.rec" has not been filtered since the highlight moved
  int32_t message_length;    // announced by the last READ reply
  char binary_name[12 + 1];  // from a "begin 644" line

  // The count announced by the login that listed the headers. Messages are numbered oldest
  // first on the host, so numbering from this count keeps every record on its message even
  // when mail arrives during the session.
  int32_t base_count;
  // The mailbox held more messages than the index takes: only the newest 300 are listed.
  bool listing_cut;
  // A later login found fewer messages than base_count: the list no longer matches the
  // mailbox, so the session is started again instead of acting on a guessed number.
  bool restart_needed;
};

extern ReceiveState receive_state;

// The list position of the highlighted message.
int highlighted_position();

// The message number of the record at list position p (READ, ACKD).
int message_number(int position);

// True when list position p holds a record of the index.
bool holds_record(int position);

// The "MDFY" argument for position p, as the host counts positions after a login that
// announced `count` messages: newer mail moves the old messages down its list.
int host_position(int position, int count);

// connect_service for a login after the headers were listed: fails (with a message, the
// connection closed and restart_needed set) when the mailbox now holds fewer messages than
// base_count. done or failed.
Result connect_mailbox(const char* service);

// Closes the connection at once after a failed read or write, without the QUIT exchange that
// would wait on a peer that has already failed.
void drop_connection();
