/*
 * Sends everything between the server's go-ahead for DATA and its final reply. The source file is
 * chosen and opened first, then subject, text and optional signature are written in that order,
 * and end_data closes the message and judges the reply. The pieces share connection.smtp_buffer,
 * so nothing in it outlasts the next step. The first failure stops the chain, and its result tells
 * the caller whether the server is still reading message text, in which case a QUIT would be taken
 * as part of it.
 */
#include "client/send/message_body.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "client/forms/file_fields.h"
#include "client/net/connection.h"
#include "client/net/session.h"
#include "client/send/text_stream.h"
#include "client/state/attributes.h"
#include "client/state/message_line.h"
#include "client/state/profile.h"
#include "client/state/reply_fields.h"
#include "client/state/switches.h"
#include "platform/command/command.h"
#include "platform/dos/dos_file.h"
#include "platform/dos/dos_path.h"
#include "platform/net/net.h"
#include "winlib/screen.h"

namespace {

constexpr const char* binary_file = "korvel_.bin";
constexpr const char* signature_file = "korvel.sig";

const char* host() { return profile.system; }

bool write_bytes(const char* data, int count) {
  return platform::net_write(connection.socket_handle, data, count) >= 0;
}

bool write_chunk(const char* data, std::size_t count) { return write_bytes(data, static_cast<int>(count)); }

// Deleting the old copy first means that an encoder run that makes no file shows up as a failed
// open in send_message_body, not as an earlier binary being sent.
void prepare_binary() {
  platform::delete_file(binary_file);
  draw_box(9, 10, 13, 70, attr_field, 0);
  clear_area(10, 11, 12, 69, attr_normal);
  put_text("Preparing Binary Mail for Sending, please wait...", 11, 16, attr_normal);
  set_cursor(14, 0);
  std::string command = "uuencode -suc ";
  command += file_fields.mail_path;
  command += " korvel_.bin";
  platform::run_command_line(command);
}

// A failure before the end of the data: the server is still reading message text.
Result fail_in_data() {
  press_any_key();
  return Result::failed_in_data;
}

// A binary forward of "plan" goes out as "Subject: Fwd: Bin: plan" and an empty line.
Result send_subject(const SendChoices& choices) {
  // A forwarded file begins with the original message's own head; the empty line keeps it
  // in the text instead of letting it stand as the forward's headers.
  std::snprintf(connection.smtp_buffer, sizeof connection.smtp_buffer, "Subject: %s%s%s%s\n%s",
                choices.forward == 'y' ? "Fwd: " : "", choices.reply == 'y' ? "Re: " : "",
                switches.binary_send == 'y' ? "Bin: " : "", reply_fields.reply_subject,
                choices.forward == 'y' ? "\n" : "");
  if (!write_bytes(connection.smtp_buffer, static_cast<int>(std::strlen(connection.smtp_buffer)))) {
    report_net_error("Subj1 Write");
    return Result::failed_in_data;
  }
  return Result::done;
}

Result send_text(platform::DosFile& text, const char* file_name) {
  int16_t chunks = 0;
  TextResult sent = stream_text(text, connection.smtp_buffer, write_chunk, [&chunks] {
    ++chunks;
    set_message("Sending mail buffer '%d', please wait... ", chunks);
    show_status();
  });
  if (sent == TextResult::read_error) {
    set_message("Subj1 Read Error:  file '%s',", file_name);
    return fail_in_data();
  }
  if (sent == TextResult::write_error) {
    report_net_error("Subj2 Write");
    return Result::failed_in_data;
  }
  // Closed before the delete, because for a binary send this is the very file being removed.
  text.close();
  platform::delete_file(binary_file);
  return Result::done;
}

Result send_signature() {
  set_message("Sending Mail Signature Block... ");
  show_status();
  delay_ticks(10);
  // Starts the signature on a line of its own even when the text does not end in a line feed.
  if (!write_bytes("\n", 1)) {
    report_net_error("Sig1 Write");
    return Result::failed_in_data;
  }
  platform::DosFile block;
  // Starting from read_error lets a signature file that cannot be opened take the same path as one
  // that fails while being read.
  TextResult result = TextResult::read_error;
  if (block.open(signature_file, platform::FileMode::read, platform::FileKind::text))
    result = stream_text(block, connection.smtp_buffer, write_chunk, [] {});
  if (result == TextResult::read_error) {
    set_message("Sig Read Error:  file 'korvel.sig',");
    return fail_in_data();
  }
  if (result == TextResult::write_error) {
    report_net_error("Sig2 Write");
    return Result::failed_in_data;
  }
  return Result::done;
}

Result end_data(const SendChoices& choices) {
  delay_ticks(10);
  set_message("All mail buffers sent, please wait... ");
  show_status();
  // The leading line feed puts the dot alone on its line whatever the text ended with.
  // smtp_exchange sends this buffer and leaves the reply in it, so the check below reads the same
  // array.
  std::snprintf(connection.smtp_buffer, sizeof connection.smtp_buffer, "\n.\n");
  smtp_exchange();
  if (std::strncmp(connection.smtp_buffer, "250", 3) != 0) {
    set_message("ERROR sending data to the <%s> SMTP server,", host());
    press_any_key();
    return Result::failed;
  }
  // mail_many still tells a list send here, since smtp_transaction resets it only after this
  // returns.
  set_message(switches.mail_many == 'n' ? "MAIL DELIVERY COMPLETED... "
                                        : "MAILING LIST DELIVERY COMPLETED... ");
  show_status();
  if (choices.carbon_copy == 'y') {
    delay_ticks(20);
    set_message("CC: MAIL DELIVERY COMPLETED... ");
    show_status();
  }
  delay_ticks(20);
  return Result::done;
}

}  // namespace

Result send_message_body(const SendChoices& choices) {
  char file_name[FileFields::size + 1];
  if (switches.binary_send == 'y') {
    prepare_binary();
    std::snprintf(file_name, sizeof file_name, "%s", binary_file);
  } else {
    std::snprintf(file_name, sizeof file_name, "%s", file_fields.mail_path);
  }

  platform::DosFile text;
  if (!text.open(file_name, platform::FileMode::read, platform::FileKind::text)) {
    set_message("Could not open the '%s' file,", file_name);
    press_any_key();
    switches.binary_send = 'n';
    return Result::failed_in_data;
  }

  Result sent = send_subject(choices);
  if (sent == Result::done) sent = send_text(text, file_name);
  if (sent == Result::done && choices.signature == 'y') sent = send_signature();
  // Only a complete body gets the end marker; after a partial one it would make the server accept
  // a cut message as whole.
  return sent == Result::done ? end_data(choices) : sent;
}
