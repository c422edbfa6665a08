#include "client/send/message_body.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "client/net/connection.h"
#include "client/net/session.h"
#include "client/send/dot_stuffing.h"
#include "client/shell/file_fields.h"
#include "client/state/attributes.h"
#include "client/state/message_line.h"
#include "client/state/profile.h"
#include "client/state/reply_fields.h"
#include "client/state/switches.h"
#include "platform/dos/command.h"
#include "platform/dos/dos_file.h"
#include "platform/dos/dos_path.h"
#include "platform/net/net.h"
#include "winlib/screen.h"

namespace {

constexpr int chunk_size = 512;
constexpr const char* binary_file = "korvel_.bin";
constexpr const char* signature_file = "korvel.sig";

// A chunk after the transparency rule: at most half as long again as the chunk.
char stuffed[chunk_size + chunk_size / 2 + 1];

const char* host() { return profile.system; }

bool write_bytes(const char* data, int count) {
  return platform::net_write(connection.socket_handle, data, count) >= 0;
}

enum class TextResult { sent, read_error, write_error };

// Streams an open text file through the SMTP buffer, 512 bytes at a time, each chunk
// written by its byte count. `on_chunk` runs after every chunk written.
template <typename OnChunk>
TextResult send_text(platform::DosFile& file, OnChunk on_chunk) {
  DotStuffing stuffing;
  for (;;) {
    std::size_t count = file.read(connection.smtp_buffer, chunk_size);
    if (file.error()) return TextResult::read_error;
    if (count == 0) return TextResult::sent;
    std::size_t length = stuffing.apply(connection.smtp_buffer, count, stuffed);
    if (!write_bytes(stuffed, static_cast<int>(length))) return TextResult::write_error;
    on_chunk();
  }
}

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

int fail_with_key() {
  press_any_key();
  return -1;
}

}  // namespace

int send_message_body(char forward, char reply, char signature, char carbon_copy) {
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
    return -1;
  }

  // A forwarded file begins with the original message's own head; the empty line keeps it
  // in the text instead of letting it stand as the forward's headers.
  std::snprintf(connection.smtp_buffer, sizeof connection.smtp_buffer, "Subject: %s%s%s%s\n%s",
                forward == 'y' ? "Fwd: " : "", reply == 'y' ? "Re: " : "",
                switches.binary_send == 'y' ? "Bin: " : "", reply_fields.reply_subject,
                forward == 'y' ? "\n" : "");
  if (!write_bytes(connection.smtp_buffer, static_cast<int>(std::strlen(connection.smtp_buffer)))) {
    set_message("Subj1 Write Error:  '%d' on <%s>,", platform::net_error(), host());
    return fail_with_key();
  }

  int16_t chunks = 0;
  TextResult sent = send_text(text, [&chunks] {
    ++chunks;
    set_message("Sending mail buffer '%d', please wait... ", chunks);
    show_status();
  });
  if (sent == TextResult::read_error) {
    set_message("Subj1 Read Error:  file '%s',", file_name);
    return fail_with_key();
  }
  if (sent == TextResult::write_error) {
    set_message("Subj2 Write Error:  '%d' on <%s>,", platform::net_error(), host());
    return fail_with_key();
  }
  text.close();
  platform::delete_file(binary_file);

  if (signature == 'y') {
    set_message("Sending Mail Signature Block... ");
    show_status();
    delay_ticks(10);
    if (!write_bytes("\n", 1)) {
      set_message("Sig1 Write Error:  '%d' on <%s>,", platform::net_error(), host());
      return fail_with_key();
    }
    platform::DosFile block;
    TextResult result = TextResult::read_error;
    if (block.open(signature_file, platform::FileMode::read, platform::FileKind::text))
      result = send_text(block, [] {});
    if (result == TextResult::read_error) {
      set_message("Sig Read Error:  file 'korvel.sig',");
      return fail_with_key();
    }
    if (result == TextResult::write_error) {
      set_message("Sig2 Write Error:  '%d' on <%s>,", platform::net_error(), host());
      return fail_with_key();
    }
  }

  delay_ticks(10);
  set_message("All mail buffers sent, please wait... ");
  show_status();
  std::snprintf(connection.smtp_buffer, sizeof connection.smtp_buffer, "\n.\n");
  smtp_exchange();
  if (std::strncmp(connection.smtp_buffer, "250", 3) != 0) {
    set_message("ERROR sending data to the <%s> SMTP server,", host());
    return fail_with_key();
  }
  set_message(switches.mail_many == 'n' ? "MAIL DELIVERY COMPLETED... "
                                        : "MAILING LIST DELIVERY COMPLETED... ");
  show_status();
  if (carbon_copy == 'y') {
    delay_ticks(20);
    set_message("CC: MAIL DELIVERY COMPLETED... ");
    show_status();
  }
  delay_ticks(20);
  return 0;
}
