// The connection state: the one connection to the mail host that exists at a time, with the
// buffers its commands and replies pass through.
#pragma once
#include <cstdint>

#include "platform/net/net.h"

struct Connection {
  static constexpr int reply_size = 1025;  // read_reply reads at most reply_size - 1
  static constexpr int smtp_size = 1025;   // an SMTP reply is read at most 512 at a time
  static constexpr int smtp_read_limit = 512;
  static constexpr int command_size = 81;
  static constexpr int service_size = 5 + 1;

  char service_name[service_size];         // "smtp", "pop" or "vesk"
  platform::SocketAddress socket_address;  // filled by resolve_host
  int16_t socket_handle = -1;         // none before the first connect; keeps its last value after the close
  char command_buffer[command_size];  // one mailbox-protocol command, zero-terminated
  char reply_buffer[reply_size];      // always followed by at least one zero byte
  char smtp_buffer[smtp_size];        // SMTP command or message chunk, then the reply
  int16_t reply_length;               // count of the last read; negative after a failure
};

extern Connection connection;
