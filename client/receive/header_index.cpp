#include "client/receive/header_index.h"

#include <cstdio>
#include <cstring>

#include "client/net/connection.h"
#include "client/net/session.h"
#include "client/receive/receive_state.h"
#include "client/state/attributes.h"
#include "client/state/message_line.h"
#include "client/state/profile.h"
#include "client/state/switches.h"
#include "platform/dos/dos_file.h"
#include "platform/net/net.h"
#include "winlib/screen.h"

namespace {

const char* const index_file = "korvel.hdr";

void set_command(const char* text) {
  std::snprintf(connection.command_buffer, sizeof connection.command_buffer, "%s", text);
}

void report(const char* text) {
  set_message("%s", text);
  press_any_key();
}

// A summary line is a stranger's text: it is stored as exactly 76 characters, with the bytes
// that would end a text line or the whole file turned into blanks, so every record keeps its
// 78 bytes and the in-place writes reach the record the list shows.
void store_summary(const char* reply, int length, char (&record)[ReceiveState::summary_width + 1]) {
  for (int i = 0; i < ReceiveState::summary_width; ++i) {
    unsigned char c = i < length ? static_cast<unsigned char>(reply[i]) : ' ';
    if (c == 0 || c == '\r' || c == '\n' || c == 0x1A) c = ' ';
    record[i] = static_cast<char>(c);
  }
  record[ReceiveState::summary_width] = '\n';
}

// Opens the index to change one field of the record at `position`, positioned at `field`.
enum class FieldOpen { ok, no_file, no_seek };
FieldOpen open_field(platform::DosFile& file, int position, int field) {
  if (!file.open(index_file, platform::FileMode::read_write, platform::FileKind::binary))
    return FieldOpen::no_file;
  if (!file.seek(receive_state.record_offsets[position] + field)) return FieldOpen::no_seek;
  return FieldOpen::ok;
}

}  // namespace

int fetch_headers() {
  set_command("HEAD \n");
  if (send_command() != 0) return -1;
  platform::DosFile file;
  if (!file.open(index_file, platform::FileMode::write, platform::FileKind::text)) {
    report("Could not create the 'korvel.hdr' file,");
    return -1;
  }
  receive_state.listing_cut = false;
  // No more lines than the login counted: a record past them would have no message number.
  const int room = receive_state.base_count < ReceiveState::max_records ? receive_state.base_count
                                                                         : ReceiveState::max_records;
  int stored = 0;
  bool cut = false;
  for (;;) {
    if (read_reply() != 0) {
      file.close();
      return -1;
    }
    if (connection.reply_length == 0) {
      // The peer closed: no summary line, however short, comes as zero bytes.
      report_net_error("Recv Read", static_cast<int>(platform::net_econnreset));
      file.close();
      return -1;
    }
    if (connection.reply_buffer[0] != '.' && stored == room) {
      // The index is full: the rest is not asked for; the session ends with QUIT. Only a
      // mailbox larger than the index is worth a note; lines past the count are the host's fault.
      cut = true;
      receive_state.listing_cut = receive_state.base_count > ReceiveState::max_records;
      break;
    }
    set_command("ACK \n");
    if (send_command() != 0) {
      file.close();
      return -1;
    }
    if (connection.reply_buffer[0] == '.') break;
    char record[ReceiveState::summary_width + 1];
    store_summary(connection.reply_buffer, connection.reply_length, record);
    if (file.write(record, sizeof record) != sizeof record) {
      file.close();
      report("Could not create the 'korvel.hdr' file,");
      return -1;
    }
    ++stored;
  }
  if (!file.close()) {
    report("Could not create the 'korvel.hdr' file,");
    return -1;
  }
  if (cut) return 0;
  set_command("ACK \n");
  if (send_command() != 0) return -1;
  return 0;
}

int index_headers() {
  platform::DosFile file;
  if (!file.open(index_file, platform::FileMode::read, platform::FileKind::text)) {
    report("Could not open the 'korvel.hdr' file,");
    return 0;
  }
  int32_t position = 0;
  int records = 0;
  receive_state.record_offsets[0] = 0;
  for (int c; records < ReceiveState::max_records && (c = file.get_char()) != platform::dos_eof;) {
    ++position;
    if (c == '\n') {
      ++position;  // the line end stands for CR LF in the file
      receive_state.record_offsets[++records] = position;
    }
  }
  receive_state.record_count = static_cast<int16_t>(records);
  file.close();
  return 1;
}

void fill_window(platform::DosFile& file) {
  for (int i = 0; i < ReceiveState::window_rows; ++i) {
    char* shown = receive_state.window_lines[i];
    std::memset(shown, 0, ReceiveState::line_size);
    char line[80] = {};
    file.get_line(line, sizeof line);
    for (int j = 0; j < 66; ++j) {
      char c = line[j + 10];
      shown[j] = (c == '\n' || c == '\0') ? ' ' : c;
    }
    shown[66] = '\0';
    put_text(shown, 8 + i, 6, attr_normal);
  }
  set_cursor(25, 0);
}

int load_window() {
  platform::DosFile file;
  if (!file.open(index_file, platform::FileMode::read, platform::FileKind::text)) {
    report("Could not open the 'korvel.hdr' file,");
    return 0;
  }
  int top = receive_state.top_record;
  if (top < 0 || top > receive_state.record_count || !file.seek(receive_state.record_offsets[top])) {
    put_text("Seek Error on the 'korvel.hdr' file", 22, 3, attr_normal);
    file.close();
    return 0;
  }
  fill_window(file);
  file.close();
  return 1;
}

int toggle_tag() {
  int position = highlighted_position();
  // A row without a record has nothing to tag.
  if (!holds_record(position)) return 1;
  platform::DosFile file;
  switch (open_field(file, position, 67)) {
    case FieldOpen::no_file:
      report("Fatal Error - Could not open 'korvel.hdr' file,");
      return 0;
    case FieldOpen::no_seek:
      report("Seek Error:  Alter Tag(*),");
      file.close();
      return 0;
    case FieldOpen::ok:
      break;
  }
  char& mark = receive_state.tag_marks[position];
  char next = mark == '*' ? ' ' : '*';
  bool written = file.write(&next, 1) == 1;
  if (!file.close() || !written) {
    report("Fatal Error - Could not open 'korvel.hdr' file,");
    return 0;
  }
  receive_state.tagged_count = static_cast<int16_t>(receive_state.tagged_count + (next == '*' ? 1 : -1));
  mark = next;
  return load_window();
}

int mark_opened(int position) {
  // A row without a record is left alone, and nothing is reported to the host for it.
  if (!holds_record(position)) return 2;
  platform::DosFile file;
  switch (open_field(file, position, 68)) {
    case FieldOpen::no_file:
      report("Fatal Error - could not open the 'korvel.hdr' file,");
      return 0;
    case FieldOpen::no_seek:
      report("Seek Error:  Alter Status,");
      file.close();
      return 0;
    case FieldOpen::ok:
      break;
  }
  char status[2] = {};
  if (file.read(status, 2) >= 1 && status[0] == 'O') {
    file.close();
    return 2;
  }
  if (!file.seek(receive_state.record_offsets[position] + 68)) {
    report("Seek Error:  Alter Status,");
    file.close();
    return 0;
  }
  bool written = file.write("OPENED  ", 8) == 8;
  if (!file.close() || !written) {
    report("Fatal Error - could not open the 'korvel.hdr' file,");
    return 0;
  }
  return 1;
}

int return_to_list() {
  set_message("Working, please wait... ");
  show_status();
  if (!receive_state.fetch_needed) return 1;
  receive_state.fetch_needed = false;
  int position = highlighted_position();
  int marked = mark_opened(position);
  if (marked == 0) return 0;
  if (marked == 1) {
    set_message("Returning to Receive Mail menu, please wait... ");
    show_status();
    if (connect_mailbox("vesk") != Result::done) return 0;
    std::snprintf(connection.command_buffer, sizeof connection.command_buffer, "MDFY %d \n",
                  host_position(position, switches.message_count));
    if (send_command() != 0 || read_reply() != 0) {
      drop_connection();
      return 0;
    }
    close_session();
  }
  return load_window();
}
