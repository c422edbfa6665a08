/*
 * Copies a message one character at a time from one open file to another, in a form for printing,
 * for a mailbox or for a quoted reply. A failed write ends the copy at once, leaving what was
 * already written; opening and closing stay with the caller.
 */
#include "client/receive/message_copies.h"

#include <string>

namespace {

constexpr char form_feed = '\f';

}  // namespace

bool copy_in_pages(platform::DosFile& message, platform::DosFile& print_file) {
  std::string piece;
  int lines_on_page = 0;
  // One piece of a line goes out, and counts toward the page.
  auto put_piece = [&] {
    if (!print_file.put_text(piece)) return false;
    piece.clear();
    if (++lines_on_page < print_page_lines) return true;
    lines_on_page = 0;
    return print_file.put_char(form_feed) != platform::dos_eof;
  };
  for (int c; (c = message.get_char()) != platform::dos_eof;) {
    piece.push_back(static_cast<char>(c));
    if (c == '\n') {
      if (!put_piece()) return false;
    } else if (piece.size() == static_cast<std::size_t>(print_line_size)) {
      // A full piece takes the line end that follows it, so a line of exactly the limit
      // still counts once.
      int next = message.get_char();
      // A character other than a line end goes back, to begin the next piece. A line of 1000
      // characters thus counts twice: 511, then 489 with its line end.
      if (next == '\n') piece.push_back('\n');
      else if (next != platform::dos_eof) message.unget_char(next);
      if (!put_piece()) return false;
    }
  }
  // A last line without a line end is still in the piece here and would otherwise be lost.
  if (!piece.empty() && !put_piece()) return false;
  return print_file.put_char(form_feed) != platform::dos_eof;
}

bool append_to_mailbox(platform::DosFile& message, platform::DosFile& mailbox) {
  for (int c; (c = message.get_char()) != platform::dos_eof;)
    if (c != '\r' && mailbox.put_char(c) == platform::dos_eof) return false;
  return true;
}

bool write_reply_draft(platform::DosFile& message, platform::DosFile& draft) {
  if (!draft.put_text("\nIn Reply To The Following Mail Message...\n")) return false;
  if (!draft.put_text(std::string(80, '-'))) return false;
  if (!draft.put_text("\n>")) return false;
  for (int c; (c = message.get_char()) != platform::dos_eof;) {
    if (c == '\r') continue;
    if (draft.put_char(c) == platform::dos_eof) return false;
    // The mark follows each line end, since the heading already wrote the first one.
    if (c == '\n' && draft.put_char('>') == platform::dos_eof) return false;
  }
  return draft.put_text("\n\n\n");
}
