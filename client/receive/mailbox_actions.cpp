#include "client/receive/mailbox_actions.h"

#include <cstdio>
#include <cstring>

#include "client/forms/file_fields.h"
#include "client/forms/user_programs.h"
#include "client/net/connection.h"
#include "client/net/session.h"
#include "client/receive/action_choice.h"
#include "client/receive/header_index.h"
#include "client/receive/kept_reply.h"
#include "client/receive/message_copies.h"
#include "client/receive/receive_files.h"
#include "client/receive/receive_screen.h"
#include "client/receive/receive_state.h"
#include "client/send/send_mail.h"
#include "client/state/attributes.h"
#include "client/state/message_line.h"
#include "client/state/profile.h"
#include "client/state/reply_fields.h"
#include "client/state/switches.h"
#include "platform/command/command.h"
#include "platform/dos/dos_file.h"
#include "platform/dos/dos_path.h"
#include "safe_name/safe_name.h"
#include "winlib/screen.h"

namespace {

using platform::DosFile;
using platform::FileKind;
using platform::FileMode;

void point_mail_path_at(const char* name) {
  std::snprintf(file_fields.mail_path, sizeof file_fields.mail_path, "%s", name);
}

// The user's editor on a file, the receive screen put back unchanged afterwards. False when
// the editor could not be started (already reported): the action then ends as an Escape
// would, since nothing was edited.
bool edit_file(const char* file) {
  save_region(0, 0, 24, 79);
  const bool started = run_editor(file) >= 0;
  restore_region();
  return started;
}

// The end of a forward or reply whose editor did not start: nothing is sent and the message
// is not marked opened.
int abandon_send() {
  point_mail_path_at("korvel.snd");
  draw_key_legend();
  return 1;
}

// One command of the delete exchange and its reply; on a failure (already shown) the
// connection is closed at once.
bool exchange(const char* command) {
  std::snprintf(connection.command_buffer, sizeof connection.command_buffer, "%s", command);
  if (send_command() == 0 && read_reply() == 0) return true;
  drop_connection();
  return false;
}

enum class Deleted { yes, failed, mailbox_changed };

// Deletes the message at a list position in a "pop" connection of its own. The login must
// find the mailbox as the session left it, less the messages this action has deleted:
// any other count means the numbering has shifted, and a READ by the old number could
// reach another message.
Deleted delete_one(int position, int deleted_before) {
  if (connect_service("pop") != 0) return Deleted::failed;
  const int expected = receive_state.base_count - deleted_before;
  if (switches.message_count != expected) {
    close_session();
    set_message("Mailbox changed on <%s>, listed again,", profile.system);
    press_any_key();
    receive_state.restart_needed = true;
    return Deleted::mailbox_changed;
  }
  char read_command[Connection::command_size];
  std::snprintf(read_command, sizeof read_command, "READ %d \n", message_number(position));
  if (!exchange(read_command) || !exchange("RETR \n") || !exchange("ACKD \n")) return Deleted::failed;
  close_session();
  return Deleted::yes;
}

// Replaces "korvel.rec" by the reply draft in one step: the draft is written to
// "korvel_.tmp" and renamed over it only when it is whole. False (already reported) when
// the draft could not be made; "korvel.rec" is then as it was.
bool make_reply_draft(DosFile& message) {
  DosFile draft;
  if (!draft.open(temporary_file, FileMode::write, FileKind::text)) {
    report_message("Could not open the '%s' file,", temporary_file);
    return false;
  }
  bool written = write_reply_draft(message, draft);
  written = draft.close() && written;
  message.close();
  if (!written || !platform::replace_file(temporary_file, message_file)) {
    platform::delete_file(temporary_file);
    report_message("Could not open the '%s' file,", temporary_file);
    return false;
  }
  return true;
}

// The Decode box over the cleared screen below the bar.
void draw_decode_box() {
  clear_area(2, 0, 24, 79, attr_black);
  draw_box(9, 10, 13, 70, attr_field, 0);
  clear_area(10, 11, 12, 69, attr_normal);
  put_text("Decoding the Binary Mail, please wait...", 11, 20, attr_normal);
  set_cursor(14, 0);
}

// Runs uudecode on "korvel.rec" when it is there and the name it will write passes the
// rule for names from a stranger's mail. An earlier file of that name is left for uudecode,
// which replaces it only with a whole block: a block that fails leaves it as it was.
void decode_into_binary_name() {
  const char* name = receive_state.binary_name;
  if (!platform::file_exists("uudecode.exe")) {
    report_message("Could not find the '%s' file,", "uudecode.exe");
    return;
  }
  safe_name::Verdict verdict = safe_name::check_output_name(name);
  if (!verdict.safe) {
    char headline[MessageLine::size];
    std::snprintf(headline, sizeof headline, "The Binary Mail's file name '%s' is refused:", name);
    report_on_two_rows(headline, (verdict.reason + ",").c_str());
    return;
  }
  int exit_status = platform::run_command_line("uudecode -suc korvel.rec");
  if (exit_status != 0 || !platform::file_exists(name)) {
    report_message("The Binary Mail was not decoded to '%s',", name);
    return;
  }
  put_text("     The Decoded Binary Mail Message Was", 23, 0, attr_normal);
  put_text(" Placed in the KORVEL Directory...      ", 23, 40, attr_normal);
  set_message("Binary Mail decoded to '%s', press any key to continue... ", name);
  show_status();
  get_key();
}

}  // namespace

int delete_messages() {
  blank_legend_rows();
  int mode = mode_highlighted;
  if (receive_state.tagged_count > 0) {
    switch (ask_on_status_line("   DO YOU WANT TO DELETE ALL TAGGED EMAIL FILES (Y/N)? ", 68)) {
      case YesNo::escape:
        mode = mode_cancelled;
        break;
      case YesNo::yes:
        unhighlight_row();
        mode = mode_all_tagged;
        break;
      case YesNo::no:
        mode = mode_highlighted;
        break;
    }
  }
  if (mode == mode_highlighted &&
      ask_on_status_line("ARE YOU SURE YOU WANT TO DELETE THIS EMAIL FILE (Y/N)? ", 68) != YesNo::yes)
    mode = mode_cancelled;
  if (mode == mode_cancelled) {
    draw_key_legend();
    return 1;
  }
  status_message("Working, please wait... ");
  const bool tagged = batch_is_tagged(mode);
  int deleted = 0;
  Deleted outcome = Deleted::yes;
  for_each_chosen(mode, [&](int position) {
    if (tagged)
      set_message("Deleting the tagged mail file, %d of %d, please wait... ", deleted + 1,
                  receive_state.tagged_count);
    else set_message("Deleting the highlighted mail file, please wait... ");
    show_status();
    outcome = delete_one(position, deleted);
    if (outcome != Deleted::yes) return false;
    ++deleted;
    return true;
  });
  if (outcome == Deleted::failed) return 0;
  delay_ticks(10);
  return 1;
}

int forward_message() {
  YesNo edit = ask_on_row("DO YOU WANT TO EDIT THIS FORWARD MAIL (Y/N)?", 16, 62, 'n');
  if (edit == YesNo::escape) {
    if (!return_to_list()) return 0;
    draw_key_legend();
    return 1;
  }
  point_mail_path_at(message_file);
  if (edit == YesNo::yes && !edit_file(message_file)) return abandon_send();
  YesNo many = ask_on_row("DO YOU WANT TO SEND THIS FORWARD USING 'MAIL MANY' (Y/N)?", 10, 69, 'n');
  if (many == YesNo::escape) {
    point_mail_path_at("korvel.snd");
    if (!return_to_list()) return 0;
    draw_key_legend();
    return 1;
  }
  switches.mail_many = many == YesNo::yes ? 'y' : 'n';
  send_mail();
  point_mail_path_at("korvel.snd");
  return return_to_list();
}

int reply_message() {
  point_mail_path_at(message_file);
  DosFile message;
  if (!message.open(file_fields.mail_path, FileMode::read, FileKind::text)) {
    report_message("Could not open the '%s' file,", file_fields.mail_path);
    point_mail_path_at("korvel.snd");
    return return_to_list();
  }
  status_message("Preparing the Reply mail message, please wait... ");
  if (!make_reply_draft(message)) {
    point_mail_path_at("korvel.snd");
    return return_to_list();
  }
  if (!edit_file(message_file)) return abandon_send();
  // A 'y' left by a Mail Many that ended early would send the quoted message to a whole
  // mailing list instead of to the sender.
  switches.mail_many = 'n';
  if (send_mail() == SendOutcome::not_delivered) keep_unsent_reply(reply_fields.reply_address);
  point_mail_path_at("korvel.snd");
  return return_to_list();
}

int decode_binary() {
  draw_decode_box();
  decode_into_binary_name();
  clear_area(2, 0, 24, 79, attr_black);
  if (!return_to_list()) return 0;
  draw_key_legend();
  draw_receive_screen();
  return 1;
}
