#include "client/receive/view_actions.h"

#include <cstdio>

#include "client/forms/file_fields.h"
#include "client/forms/user_programs.h"
#include "client/receive/action_choice.h"
#include "client/receive/header_index.h"
#include "client/receive/message_copies.h"
#include "client/receive/message_fetch.h"
#include "client/receive/receive_files.h"
#include "client/receive/receive_screen.h"
#include "client/receive/receive_state.h"
#include "client/state/attributes.h"
#include "client/state/message_line.h"
#include "client/state/profile.h"
#include "client/state/reply_fields.h"
#include "client/state/result.h"
#include "platform/command/command.h"
#include "platform/dos/dos_file.h"
#include "platform/dos/dos_path.h"
#include "winlib/browse_file.h"
#include "winlib/screen.h"

namespace {

using platform::DosFile;
using platform::FileKind;
using platform::FileMode;

// The end of every batch: the highlighted message is marked opened only when it was the one
// handled (no tags, or the user chose it alone). Failed when the mark failed (already shown).
Result finish_batch(int action_mode) {
  if ((receive_state.tagged_count <= 0 || action_mode == mode_highlighted) && !return_to_list())
    return Result::failed;
  draw_key_legend();
  return Result::done;
}

// Brings the message at a list position into "korvel.rec" for a batch. Afterwards the file
// counts as neither filtered nor checked against the highlight, so the next View, Forward
// or Reply fetches the highlighted message again instead of using the last one of the
// batch. A highlighted message fetched here has its headers taken as well: the list may
// find it marked opened and reuse it for a Reply.
bool fetch_for_batch(int position, bool highlighted) {
  if (!fetch_message(message_number(position))) return false;
  receive_state.filter_needed = true;
  receive_state.fetch_needed = true;
  if (highlighted) {
    int key = reply_fields.last_key;
    extract_headers();
    reply_fields.last_key = key;
  }
  return true;
}

// PRN reaches the printer only through a printer command of the host. Without one the
// host layer's complaint would go to the terminal while the client has handed it over and
// be gone when it takes it back, so the client says it here instead.
bool printer_present() {
  if (!platform::printer_command().empty()) return true;
  set_message("No printer: set KVHOST_PRINTER or install lpr,");
  press_any_key();
  return false;
}

// Lays "korvel.rec" out in pages in "korvel_.tmp" and sends that to the printer. False
// when the print file could not be made or no printer is there (already reported).
bool print_message_file() {
  DosFile message, print_file;
  if (!message.open(message_file, FileMode::read, FileKind::text)) {
    report_message("Could not open the '%s' file,", message_file);
    return false;
  }
  if (!print_file.open(temporary_file, FileMode::write, FileKind::text)) {
    report_message("Could not open the '%s' file,", temporary_file);
    return false;
  }
  bool written = copy_in_pages(message, print_file);
  written = print_file.close() && written;
  message.close();
  if (!written) {
    platform::delete_file(temporary_file);
    report_message("Could not write the '%s' file,", temporary_file);
    return false;
  }
  if (!printer_present()) {
    platform::delete_file(temporary_file);
    return false;
  }
  status_message("Mail message printing in progress, please wait... ");
  platform::run_command_line("type korvel_.tmp > PRN");
  platform::delete_file(temporary_file);
  return true;
}

// Appends "korvel.rec" to the mailbox. False when the mailbox could not be written
// (already reported): the batch ends there, with what was saved before kept. A failed
// append is taken back whole, so the mailbox never ends in half a message: it is cut to the
// length it had, or removed when this append created it.
bool append_message_file(const char* mailbox_path) {
  DosFile message, mailbox;
  std::int64_t unused_time;
  const bool existed = platform::get_file_time(mailbox_path, unused_time);
  // A mailbox that is one of the receive files would be read while it grows, or wiped by
  // the next fetch.
  if (is_receive_file(mailbox_path) || !mailbox.open(mailbox_path, FileMode::append, FileKind::text)) {
    report_message("Could not open the '%s' file,", mailbox_path);
    return false;
  }
  const std::int64_t length_before = mailbox.tell();
  if (!message.open(message_file, FileMode::read, FileKind::text)) {
    report_message("Could not open the '%s' file,", message_file);
    return false;
  }
  bool written = append_to_mailbox(message, mailbox);
  written = mailbox.close() && written;
  if (!written) {
    if (existed) platform::truncate_file(mailbox_path, length_before);
    else platform::delete_file(mailbox_path);
    // The path may take 40 characters: it goes on the row above.
    char headline[MessageLine::size];
    std::snprintf(headline, sizeof headline, "Could not write the '%s' file,", mailbox_path);
    report_on_two_rows(headline, "The disk may be full,");
    return false;
  }
  return true;
}

}  // namespace

int filter_message() {
  if (!receive_state.filter_needed) return 1;
  if (!platform::file_exists("kvfilter.exe")) {
    report_message("Could not find the '%s' file,", "kvfilter.exe");
    return 1;
  }
  receive_state.filter_needed = false;
  status_message("Filtering the mail message, please wait... ");
  platform::run_command_line("kvfilter.exe korvel.rec > nul");
  return 1;
}

int view_message() {
  if (viewer_is_set()) {
    save_region(0, 0, 24, 79);
    const bool started = run_viewer(message_file) >= 0;
    restore_region();
    if (!started) {
      // Nothing was shown: the message is not marked opened, on the host or here.
      draw_key_legend();
      return 1;
    }
  } else if (receive_state.message_length > browse_limit) {
    report_message("The '%s' file is too large to browse,", message_file);
  } else {
    browse_file(3, 0, 22, 79, message_file);
  }
  if (!return_to_list()) return 0;
  draw_key_legend();
  return 1;
}

int print_messages() {
  int mode = choose_messages("DO YOU WANT TO PRINT ALL TAGGED EMAIL FILES (Y/N)? ", 66);
  if (mode != mode_cancelled && ask_on_row("IS YOUR PRINTER ONLINE (Y/N)?", 25, 56, 'y') != YesNo::yes)
    mode = mode_cancelled;
  if (mode != mode_cancelled) {
    status_message("Working, please wait... ");
    const bool tagged = batch_is_tagged(mode);
    int progress = 1;
    bool fetched = true;
    for_each_chosen(mode, [&](int position) {
      if (tagged) {
        set_message("Printing the tagged mail message, %d of %d, please wait... ", progress++,
                    receive_state.tagged_count);
        show_status();
        delay_ticks(20);
        if (!(fetched = fetch_for_batch(position, false))) return false;
      } else {
        if (receive_state.tagged_count > 0 && !(fetched = fetch_for_batch(position, true))) return false;
        status_message("Printing the highlighted mail message, please wait... ");
      }
      delay_ticks(10);
      if (receive_state.filter_needed) {
        if (!platform::file_exists("kvfilter.exe")) {
          set_message("Could not find 'kvfilter.exe' to filter the file,");
          press_any_key();
        } else {
          if (receive_state.tagged_count <= 0) receive_state.filter_needed = false;
          status_message("Filtering the mail message, please wait... ");
          platform::run_command_line("kvfilter korvel.rec");
        }
      }
      return print_message_file();
    });
    if (!fetched) return 0;
  }
  return finish_batch(mode) == Result::done ? 1 : 0;
}

int save_messages() {
  int mode = choose_messages("DO YOU WANT TO SAVE ALL TAGGED EMAIL FILES (Y/N)? ", 65);
  if (mode != mode_cancelled) {
    blank_question_row();
    put_text("ENTER '?' OR DOS MAILBOX PATH-FILENAME:", 24, 1, attr_normal);
    if (ask_file_name(file_fields.mailbox_path, 35, 24, 42) != Result::done) mode = mode_cancelled;
  }
  if (mode != mode_cancelled) {
    status_message("Working, please wait... ");
    const bool tagged = batch_is_tagged(mode);
    int progress = 1;
    bool fetched = true;
    for_each_chosen(mode, [&](int position) {
      if (tagged) {
        if (!(fetched = fetch_for_batch(position, false))) return false;
        set_message("Saving the tagged mail message, %d of %d, please wait... ", progress++,
                    receive_state.tagged_count);
      } else {
        if (receive_state.tagged_count > 0 && !(fetched = fetch_for_batch(position, true))) return false;
        set_message("Saving the highlighted mail message, please wait... ");
      }
      show_status();
      delay_ticks(20);
      return append_message_file(file_fields.mailbox_path);
    });
    if (!fetched) return 0;
    delay_ticks(10);
  }
  return finish_batch(mode) == Result::done ? 1 : 0;
}
