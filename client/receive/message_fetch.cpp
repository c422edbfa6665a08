#include "client/receive/message_fetch.h"

#include <cstdio>
#include <cstring>

#include "client/net/connection.h"
#include "client/net/session.h"
#include "client/receive/receive_state.h"
#include "client/state/message_line.h"
#include "client/state/profile.h"
#include "client/state/reply_fields.h"
#include "platform/console/keyboard.h"
#include "platform/dos/dos_file.h"
#include "platform/net/net.h"
#include "safe_name/begin_line.h"

namespace {

const char* const receive_file = "korvel.rec";
constexpr int message_read_limit = 512;
constexpr int decode_key = platform::keys::esc;

bool printable(unsigned char c) { return c >= 32 && c <= 126; }

void report(const char* text) {
  set_message("%s", text);
  press_any_key();
}

// Copies the printable run of `line` from `from` into `out`, at most `most` characters,
// stopping also at a blank when `stop_at_blank`. The count copied.
int take_run(const char* line, int from, int most, bool stop_at_blank, char* out) {
  int n = 0;
  for (; n < most; ++n) {
    unsigned char c = static_cast<unsigned char>(line[from + n]);
    if (!printable(c) || (stop_at_blank && c == ' ')) break;
    out[n] = static_cast<char>(c);
  }
  out[n] = '\0';
  return n;
}

bool begins(const char* line, const char* word) { return std::strncmp(line, word, std::strlen(word)) == 0; }

}  // namespace

bool read_length(const char* reply, int& length) {
  if (reply[0] != '=') return false;
  const char* p = reply + 1;
  if (*p < '0' || *p > '9') return false;
  long long value = 0;
  for (; *p >= '0' && *p <= '9'; ++p) {
    value = value * 10 + (*p - '0');
    if (value > 0x7FFFFFFF) return false;
  }
  length = static_cast<int>(value);
  return true;
}

namespace {

// What a failed fetch leaves open: "korvel.rec" (closed first) and, once it is connected, the
// session, dropped without QUIT. Each failure of fetch_message is then a plain return.
class FetchCleanup {
 public:
  explicit FetchCleanup(platform::DosFile& file) : file_(file) {}
  ~FetchCleanup() {
    if (file_.is_open()) file_.close();
    if (connected_) drop_connection();
  }
  FetchCleanup(const FetchCleanup&) = delete;
  FetchCleanup& operator=(const FetchCleanup&) = delete;
  void connected() { connected_ = true; }
  // The session ended normally: nothing is left to drop.
  void session_closed() { connected_ = false; }

 private:
  platform::DosFile& file_;
  bool connected_ = false;
};

}  // namespace

int fetch_message(int number) {
  // Prepared before the login, which uses the command buffer itself.
  char read_command[Connection::command_size];
  std::snprintf(read_command, sizeof read_command, "READ %d \n", number);

  platform::DosFile file;
  FetchCleanup cleanup(file);
  if (!file.open(receive_file, platform::FileMode::write, platform::FileKind::text)) {
    report("Could not open the 'korvel.rec' file,");
    return 0;
  }
  if (connect_mailbox("pop") != Result::done) return 0;
  cleanup.connected();
  std::memcpy(connection.command_buffer, read_command, sizeof read_command);
  if (send_command() != 0 || read_reply() != 0) return 0;
  int length = 0;
  if (!read_length(connection.reply_buffer, length)) {
    report("Could not obtain POP2 READ message length,");
    return 0;
  }
  receive_state.message_length = length;
  std::snprintf(connection.command_buffer, sizeof connection.command_buffer, "RETR \n");
  if (send_command() != 0) return 0;
  int buffers = 0;
  int32_t received = 0;
  while (received < receive_state.message_length) {
    ++buffers;
    set_message("Reading mail buffer '%d', please wait... ", buffers);
    show_status();
    int32_t left = receive_state.message_length - received;
    int count = platform::net_read(connection.socket_handle, connection.reply_buffer,
                                   left < message_read_limit ? left : message_read_limit);
    connection.reply_length = static_cast<int16_t>(count);
    if (count <= 0) {
      // A stream that ends early is as much a failure as a read that fails: the message is
      // not all there.
      report_net_error("Recv2 Read",
                       count < 0 ? platform::net_error() : static_cast<int>(platform::net_econnreset));
      return 0;
    }
    if (file.write(connection.reply_buffer, static_cast<std::size_t>(count)) !=
        static_cast<std::size_t>(count)) {
      report("Could not open the 'korvel.rec' file,");
      return 0;
    }
    received += count;
  }
  set_message("Working, please wait... ");
  show_status();
  if (!file.close()) {
    report("Could not open the 'korvel.rec' file,");
    return 0;
  }
  std::snprintf(connection.command_buffer, sizeof connection.command_buffer, "ACKS \n");
  if (send_command() != 0 || read_reply() != 0) return 0;
  close_session();
  cleanup.session_closed();
  return 1;
}

void extract_headers() {
  platform::DosFile file;
  if (!file.open(receive_file, platform::FileMode::read, platform::FileKind::text)) return;
  bool have_subject = false, have_sender = false, have_return_path = false;
  char return_path[64 + 1] = {};
  for (int lines = 0; lines < safe_name::begin_search_lines; ++lines) {
    // Zeroed each time: positions past the end of a short line read as the end of the text.
    char line[safe_name::begin_line_limit + 2] = {};
    if (!file.get_line(line, safe_name::begin_line_limit + 1)) break;
    const std::string binary_name = safe_name::begin_line_name(line);
    if (!binary_name.empty()) {
      // A forward sends the message as it came, the block included.
      if (reply_fields.last_key == platform::keys::f8) continue;
      std::snprintf(receive_state.binary_name, sizeof receive_state.binary_name, "%s", binary_name.c_str());
      reply_fields.last_key = decode_key;
      break;
    }
    if (!have_subject && begins(line, "Subject:")) {
      take_run(line, 9, 40, false, reply_fields.reply_subject);
      have_subject = true;
    }
    if (!have_return_path && begins(line, "Return-Path:")) {
      take_run(line, 13, 64, true, return_path);
      have_return_path = true;
    }
    if (!have_sender && begins(line, "From:")) {
      take_run(line, 6, 64, true, reply_fields.reply_address);
      have_sender = true;
    }
  }
  file.close();
  if (have_return_path) std::memcpy(reply_fields.reply_address, return_path, sizeof return_path);
}
