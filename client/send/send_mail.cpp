#include "client/send/send_mail.h"

#include <cstdio>
#include <cstring>

#include "client/forms/file_fields.h"
#include "client/net/connection.h"
#include "client/net/session.h"
#include "client/send/message_body.h"
#include "client/send/recipients.h"
#include "client/state/attributes.h"
#include "client/state/message_line.h"
#include "client/state/profile.h"
#include "client/state/reply_fields.h"
#include "client/state/switches.h"
#include "platform/console/keyboard.h"
#include "platform/dos/dos_file.h"
#include "platform/dos/dos_path.h"
#include "platform/net/net.h"
#include "winlib/input_field.h"
#include "winlib/screen.h"

namespace {

// The "CC:" text of one transaction.
char carbon_copies[64 + 1];

// The message body ended before the end of the data: the server takes every further line
// as message text, so a QUIT would never be answered.
bool left_in_data = false;

// The server confirmed the end of the data.
bool delivered = false;

const char* host() { return profile.system; }

void blank_row(int row, int attribute) {
  for (int column = 0; column < 80; ++column) put_cell(' ', row, column, attribute);
}

void prompt(const char* text, int column, int attribute) {
  blank_row(24, attribute);
  put_text(text, 24, column, attribute);
}

Result refuse(const char* format) {
  set_message(format, host());
  press_any_key();
  return Result::failed;
}

bool reply_is(const char* code) { return std::strncmp(connection.smtp_buffer, code, 3) == 0; }

void exchange(const char* line) {
  std::snprintf(connection.smtp_buffer, sizeof connection.smtp_buffer, "%s", line);
  smtp_exchange();
}

bool readable(const char* path) {
  platform::DosFile file;
  return file.open(path, platform::FileMode::read, platform::FileKind::text);
}

// One RCPT TO; `shown` is the recipient as the messages name it. True when accepted.
bool rcpt_exchange(const char* recipient, const char* shown) {
  format_rcpt_line(connection.smtp_buffer, sizeof connection.smtp_buffer, recipient);
  smtp_exchange();
  if (reply_is("250")) return true;
  char headline[MessageLine::size];
  std::snprintf(headline, sizeof headline, "Cannot send to invalid user <%s> ", shown);
  show_headline(headline);
  set_message("via <%s>,", host());
  press_any_key();
  blank_row(23, attr_black);
  blank_row(24, attr_black);
  return false;
}

// Asks for the file to send until a readable one is named; cancelled on Escape or a
// cancelled picker.
Result ask_file_to_send() {
  for (;;) {
    blank_row(24, attr_normal);
    if (switches.binary_send == 'y') put_text("ENTER '?' OR PATH-FILENAME TO BINARY:", 24, 1, attr_normal);
    else put_text("ENTER '?' OR PATH-FILENAME TO SEND:", 24, 3, attr_normal);
    if (ask_file_name(file_fields.mail_path, 35, 24, 40) != Result::done) return Result::cancelled;
    if (readable(file_fields.mail_path)) return Result::done;
    set_message("Could not open the '%s' file,", file_fields.mail_path);
    press_any_key();
  }
}

Result ask_list_file(platform::DosFile& list) {
  for (;;) {
    prompt("ENTER '?' OR MAILING LIST PATH-FILENAME:", 1, attr_normal);
    if (ask_file_name(file_fields.list_path, 30, 24, 43) != Result::done) return Result::cancelled;
    if (list.open(file_fields.list_path, platform::FileMode::read, platform::FileKind::text))
      return Result::done;
    set_message("Could not open the '%s' file,", file_fields.list_path);
    press_any_key();
  }
}

Result ask_addresses() {
  for (;;) {
    prompt("MAIL TO:", 5, attr_prompt);
    int result = input_field(reply_fields.reply_address, 64, 24, 15, attr_field, 0);
    if (result == input_cancelled) return Result::cancelled;
    if (result >= 1) break;
    set_message("Please enter a user(s) alias to mail to,");
    press_any_key();
  }
  set_cursor(25, 0);
  return Result::done;
}

// The steps of the dialogue, in their order.

Result hello() {
  char local_host[10 + 1] = "";
  platform::net_local_host_name(local_host, sizeof local_host);
  char line[Connection::smtp_size];
  std::snprintf(line, sizeof line, "HELO %s\n", local_host);
  exchange(line);
  return reply_is("250") ? Result::done : refuse("HELLO command error from <%s> SMTP server,");
}

// What is sent: the prepared file of a forward or reply (last_key F8, F9), else the file the
// user names; then whether the signature goes with it.
Result choose_contents(SendChoices& choices) {
  if (reply_fields.last_key == platform::keys::f8 || reply_fields.last_key == platform::keys::f9) {
    if (reply_fields.last_key == platform::keys::f8) choices.forward = 'y';
    else choices.reply = 'y';
    reply_fields.last_key = platform::keys::f1;
  } else if (Result asked = ask_file_to_send(); asked != Result::done) {
    return asked;
  }
  if (switches.binary_send == 'n' && platform::file_exists("korvel.sig")) {
    prompt("DO YOU WANT TO APPEND YOUR SIGNATURE FILE (Y/N)?", 14, attr_normal);
    std::snprintf(message_line.text, sizeof message_line.text, "n");
    if (input_field(message_line.text, 1, 24, 64, attr_normal, 0) == input_cancelled)
      return Result::cancelled;
    if (message_line.text[0] == 'Y' || message_line.text[0] == 'y') choices.signature = 'y';
  }
  return Result::done;
}

Result mail_from() {
  char line[Connection::smtp_size];
  std::snprintf(line, sizeof line, "MAIL FROM:<%s>\n", profile.user_id);
  exchange(line);
  return reply_is("250") ? Result::done : refuse("Mail command error from <%s> SMTP server,");
}

Result ask_recipients(platform::DosFile& list) {
  return switches.mail_many == 'y' ? ask_list_file(list) : ask_addresses();
}

Result ask_subject_and_cc(SendChoices& choices) {
  if (choices.forward == 'n' && choices.reply == 'n') reply_fields.reply_subject[0] = '\0';
  prompt("SUBJECT:", 5, attr_prompt);
  if (input_field(reply_fields.reply_subject, 59, 24, 15, attr_field, 0) == input_cancelled)
    return Result::cancelled;
  set_cursor(25, 0);

  carbon_copies[0] = '\0';
  prompt("CC:", 10, attr_prompt);
  int cc_result = input_field(carbon_copies, 64, 24, 15, attr_field, 0);
  if (cc_result == input_cancelled) return Result::cancelled;
  choices.carbon_copy = cc_result >= 1 ? 'y' : 'n';
  set_cursor(25, 0);
  return Result::done;
}

// One RCPT TO for each recipient, then for each carbon copy; failed when no recipient (the
// carbon copies aside) was accepted.
Result rcpt_all(platform::DosFile& list, const SendChoices& choices) {
  int accepted = 0;
  if (switches.mail_many == 'n') {
    char* cursor = reply_fields.reply_address;
    while (char* recipient = next_recipient(cursor)) {
      set_message("Mailing to <%s> via <%s>... ", recipient, host());
      show_status();
      if (rcpt_exchange(recipient, recipient)) ++accepted;
    }
  } else {
    // 63 characters a read, as the field holds them; a longer line comes in pieces.
    char* text = reply_fields.reply_address;
    while (list.get_line(text, 64) != nullptr) {
      const char* recipient;
      if (!list_line_recipient(text, recipient)) continue;
      set_message("Mailing to <%s> via <%s>... ", text, host());
      show_status();
      if (rcpt_exchange(recipient, text)) ++accepted;
    }
    list.close();
  }
  if (accepted == 0) return Result::failed;

  if (choices.carbon_copy == 'y') {
    char* cursor = carbon_copies;
    while (char* recipient = next_recipient(cursor)) {
      set_message("CC: to <%s> via <%s>... ", recipient, host());
      show_status();
      rcpt_exchange(recipient, recipient);
    }
  }
  return Result::done;
}

Result data() {
  exchange("DATA\n");
  return reply_is("354") ? Result::done : refuse("DATA command error from <%s> SMTP server,");
}

}  // namespace

SendOutcome send_mail() {
  // A forward or reply key lives for one send only, however it ends: left behind, it would
  // make the next plain send skip the file prompt and send the old reply.
  struct ForgetActionKey {
    ~ForgetActionKey() { reply_fields.last_key = platform::keys::f1; }
  } forget_action_key;
  delivered = false;
  set_message("Beginning the send process on <%s>, please wait... ", host());
  show_status();
  std::snprintf(connection.service_name, sizeof connection.service_name, "smtp");
  if (resolve_host() != 0) return SendOutcome::not_delivered;
  if (open_connection() != 0) return SendOutcome::not_delivered;

  // The greeting: a reply that never came is not judged by what an earlier send left there.
  if (read_smtp_reply("SMTP Read") != 0) {
    // No QUIT on a connection that cannot be read, but its descriptor is released.
    platform::net_close(connection.socket_handle);
    connection.socket_handle = -1;
    return SendOutcome::not_delivered;
  }
  if (!reply_is("220")) {
    set_message("<%s> SMTP server not ready for mail,", host());
    press_any_key();
    close_session();
  } else {
    left_in_data = false;
    smtp_transaction();
    if (left_in_data) {
      // Closed without QUIT: the server drops the unfinished message instead of waiting.
      platform::net_close(connection.socket_handle);
      connection.socket_handle = -1;
    } else {
      close_session();
    }
  }
  // Once the server has confirmed the message, a failing QUIT takes nothing back.
  return delivered ? SendOutcome::delivered : SendOutcome::not_delivered;
}

int smtp_transaction() {
  SendChoices choices;
  platform::DosFile list;
  Result step = hello();
  if (step == Result::done) step = choose_contents(choices);
  if (step == Result::done) step = mail_from();
  if (step == Result::done) step = ask_recipients(list);
  if (step == Result::done) step = ask_subject_and_cc(choices);
  if (step == Result::done) step = rcpt_all(list, choices);
  if (step == Result::done) step = data();
  if (step != Result::done) return -1;

  delay_ticks(10);
  const Result body = send_message_body(choices);
  left_in_data = body == Result::failed_in_data;
  delivered = body == Result::done;
  switches.mail_many = 'n';
  return 0;
}
