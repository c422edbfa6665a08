#include "client/net/session.h"

#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "client/net/connection.h"
#include "client/state/message_line.h"
#include "client/state/profile.h"
#include "client/state/switches.h"
#include "platform/net/net.h"
#include "winlib/screen.h"

Connection connection{};

namespace {

// Every message names the mail host as the profile gives it.
const char* host() { return profile.system; }

// The handle is released when a connection cannot be used, so that repeated failures never
// pile up descriptors: no caller closes after a failed connect or login.
// The handle is set to -1 then, so that a stray close later cannot close a descriptor that
// has been handed out again meanwhile.
void release_socket() {
  platform::net_close(connection.socket_handle);
  connection.socket_handle = -1;
}

// The decimal number after '#' (leading blanks passed over) up to the blank or line end that
// closes it. Anything else there is refused: no digit at all, a sign, a letter among the
// digits, or a number past 32 bits. Every message number is counted down from this one, and a
// count kept from an earlier login, or one that wrapped or went negative, would address
// another message than the one listed.
bool scan_count(const char* text, int32_t& count) {
  while (std::isspace(static_cast<unsigned char>(*text))) ++text;
  if (!std::isdigit(static_cast<unsigned char>(*text))) return false;
  int64_t value = 0;
  for (; std::isdigit(static_cast<unsigned char>(*text)); ++text) {
    value = value * 10 + (*text - '0');
    if (value > INT32_MAX) return false;
  }
  if (*text != '\0' && !std::isspace(static_cast<unsigned char>(*text))) return false;
  count = static_cast<int32_t>(value);
  return true;
}

}  // namespace

int connect_service(const char* service) {
  std::snprintf(connection.service_name, sizeof connection.service_name, "%s", service);
  if (resolve_host() != 0) return -1;
  if (open_connection() != 0) return -1;
  return login_exchange();
}

int resolve_host() {
  platform::SocketAddress& address = connection.socket_address;
  std::memset(&address, 0, sizeof address);
  if (std::isdigit(static_cast<unsigned char>(host()[0]))) {
    uint32_t dotted = platform::net_inet_addr(host());
    if (dotted == 0xFFFFFFFFu) {
      set_message("Invalid host name:  <%s>,", host());
      press_any_key();
      return -1;
    }
    std::memcpy(address.address, &dotted, 4);
  } else {
    platform::HostEntry entry{};
    if (!platform::net_host_lookup(host(), entry)) {
      int status = platform::net_error();
      switch (status) {
        case platform::host_not_found:
          set_message("No such host:  <%s>,", host());
          press_any_key();
          break;
        case platform::host_try_again:
          set_message("<%s> unavailable.  Try again later... ", host());
          show_status();
          delay_ticks(30);
          break;
        case platform::host_no_recovery:
          set_message("Host DNS error on <%s>,", host());
          press_any_key();
          break;
        case platform::host_no_address:
          set_message("No IP address for host <%s>,", host());
          press_any_key();
          break;
        default:
          set_message("Unknown error:  '%d' - Call Supervisor,", status);
          press_any_key();
          break;
      }
      return -1;
    }
    int length = entry.address_length < 4 ? entry.address_length : 4;
    std::memcpy(address.address, entry.address, static_cast<size_t>(length));
  }
  address.family = platform::af_inet;
  platform::ServiceEntry service{};
  if (!platform::net_service_lookup(connection.service_name, "tcp", service)) {
    set_message("Unknown Service - <%s> on <%s>,", connection.service_name, host());
    press_any_key();
    return -1;
  }
  address.port = service.port;
  return 0;
}

int open_connection() {
  int handle = platform::net_socket(platform::af_inet, platform::sock_stream, 0);
  connection.socket_handle = static_cast<int16_t>(handle);
  if (handle < 0) {
    char headline[MessageLine::size];
    std::snprintf(headline, sizeof headline, "SOCKET failed for <%s> server on <%s>,",
                  connection.service_name, host());
    show_headline(headline);
    set_message("ERRNO='%d',", platform::net_error());
    press_any_key();
    return -1;
  }
  for (int attempt = 1; attempt <= 5; ++attempt) {
    if (platform::net_connect(handle, connection.socket_address, sizeof connection.socket_address) == 0)
      return 0;
    int error = platform::net_error();
    // A time-out or a busy address may clear on the next try; anything else will not. After
    // the fifth try the time-out is reported like any other failure.
    bool retry = error == platform::net_etimedout || error == platform::net_eaddrinuse;
    if (!retry || attempt == 5) {
      char headline[MessageLine::size];
      std::snprintf(headline, sizeof headline, "CONNECT failure to <%s> server on <%s>,",
                    connection.service_name, host());
      show_headline(headline);
      set_message("ERRNO='%d' (Host may be down),", error);
      press_any_key();
      release_socket();
      return -1;
    }
  }
  return -1;
}

int login_exchange() {
  if (read_reply() != 0) {
    release_socket();
    return -1;
  }
  if (connection.reply_buffer[0] != '+') {
    set_message("Unable to connect to <%s> server on <%s>,", connection.service_name, host());
    press_any_key();
    release_socket();
    return -1;
  }
  std::snprintf(connection.command_buffer, sizeof connection.command_buffer, "HELO %s %s \n", profile.user_id,
                profile.password);
  const int sent = send_command();
  // The login line holds the password: nothing of it stays behind in the buffer.
  volatile char* command = connection.command_buffer;
  for (std::size_t k = 0; k < sizeof connection.command_buffer; ++k) command[k] = '\0';
  if (sent != 0 || read_reply() != 0) {
    release_socket();
    return -1;
  }
  if (connection.reply_buffer[0] == '#') {
    if (!scan_count(connection.reply_buffer + 1, switches.message_count)) {
      set_message("Too many messages on <%s>,", host());
      press_any_key();
      release_socket();
      return -1;
    }
    if (switches.message_count != 0 || switches.checking_password == 'y') return 0;
    set_message("You Have No Messages on <%s>... ", host());
    show_status();
    delay_ticks(30);
    release_socket();
    return -1;
  }
  char reply[29 + 1];
  std::size_t kept = strnlen(connection.reply_buffer, 29);
  std::memcpy(reply, connection.reply_buffer, kept);
  reply[kept] = '\0';
  char headline[MessageLine::size];
  std::snprintf(headline, sizeof headline, "Unexpected response from <%s> server on <%s>,",
                connection.service_name, host());
  show_headline(headline);
  set_message("Msg=<%s>,", reply);
  press_any_key();
  release_socket();
  return -1;
}

int send_command() {
  int length = static_cast<int>(strnlen(connection.command_buffer, sizeof connection.command_buffer));
  if (platform::net_write(connection.socket_handle, connection.command_buffer, length) < 0) {
    report_net_error("Recv Write");
    return -1;
  }
  return 0;
}

int read_reply() {
  std::memset(connection.reply_buffer, 0, sizeof connection.reply_buffer);
  int count =
      platform::net_read(connection.socket_handle, connection.reply_buffer, Connection::reply_size - 1);
  connection.reply_length = static_cast<int16_t>(count);
  if (count < 0) {
    report_net_error("Recv Read");
    return -1;
  }
  return 0;
}

int close_session() {
  std::snprintf(connection.command_buffer, sizeof connection.command_buffer, "QUIT \n");
  send_command();
  read_reply();
  return platform::net_close(connection.socket_handle) == 0 ? 0 : -1;
}

int smtp_exchange() {
  // The last byte is never written, so the text always ends inside the buffer.
  connection.smtp_buffer[Connection::smtp_size - 1] = '\0';
  int length = static_cast<int>(std::strlen(connection.smtp_buffer));
  if (platform::net_write(connection.socket_handle, connection.smtp_buffer, length) < 0) {
    report_net_error("Send Write");
    return -1;
  }
  return read_smtp_reply("Send Read");
}

int read_smtp_reply(const char* step) {
  connection.smtp_buffer[0] = ' ';
  connection.smtp_buffer[1] = '\0';
  int count =
      platform::net_read(connection.socket_handle, connection.smtp_buffer, Connection::smtp_read_limit);
  connection.reply_length = static_cast<int16_t>(count);
  if (count < 0) {
    report_net_error(step);
    return -1;
  }
  return 0;
}

void report_net_error(const char* step, int error) {
  set_message("%s Error:  '%d' on <%s>,", step, error, host());
  press_any_key();
}

void report_net_error(const char* step) { report_net_error(step, platform::net_error()); }
