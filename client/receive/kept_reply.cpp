/*
 * Adds an undelivered reply to the end of the kept-replies file. The draft is opened first, so a
 * missing one leaves that file untouched; the separator goes in ahead of the text, and the user is
 * told how it ended.
 */
#include "client/receive/kept_reply.h"

#include <cstdio>
#include <ctime>

#include "client/receive/message_copies.h"
#include "client/receive/receive_files.h"
#include "client/state/message_line.h"
#include "platform/dos/dos_file.h"

namespace {

using platform::DosFile;
using platform::FileKind;
using platform::FileMode;

// "----- Reply to <bob@mail.org> not sent, 25 Dec 2026 05:30 -----": where one kept reply
// begins, and for whom it was meant.
bool write_separator(DosFile& kept, const char* address) {
  char date[32] = "";
  const std::time_t now = std::time(nullptr);
  // When no local time can be had, the date stays empty and the separator is still written.
  if (const std::tm* local = std::localtime(&now)) std::strftime(date, sizeof date, "%d %b %Y %H:%M", local);
  char line[160];
  std::snprintf(line, sizeof line, "----- Reply to <%s> not sent, %s -----\n", address, date);
  return kept.put_text(line);
}

}  // namespace

void keep_unsent_reply(const char* address) {
  DosFile draft, kept;
  if (!draft.open(message_file, FileMode::read, FileKind::text)) {
    report_message("Could not open the '%s' file,", message_file);
    return;
  }
  if (!kept.open(kept_replies_file, FileMode::append, FileKind::text)) {
    report_message("Could not open the '%s' file,", kept_replies_file);
    return;
  }
  bool written = write_separator(kept, address) && append_to_mailbox(draft, kept);
  // The close stands left of && so that it runs even after a failed write; its own failure also
  // counts as not kept.
  written = kept.close() && written;
  if (!written) {
    report_message("Could not write the '%s' file,", kept_replies_file);
    return;
  }
  report_message("Your reply was kept in '%s',", kept_replies_file);
}
