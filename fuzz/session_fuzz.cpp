// The client's session layer against a mail host that sends anything: the greeting and the
// login's count, replies to commands with the lengths READ announces, SMTP replies, the
// summary lines of a listing, cut off wherever the input ends and split wherever it says. The
// first byte chooses the dialogue; the rest is what the mail host sends, in pieces that
// arrive one at a time (cut at each "\xff\xff"). Every buffer stays terminated, no count
// exceeds what was read, and the header index holds whole 78-byte records of plain text.
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "client/net/connection.h"
#include "client/net/session.h"
#include "client/receive/header_index.h"
#include "client/receive/message_fetch.h"
#include "client/receive/receive_state.h"
#include "client/state/profile.h"
#include "client/state/switches.h"
#include "platform/console/keyboard.h"
#include "platform/net/net.h"
#include "winlib/screen.h"

namespace {

// The socket library's recv is linked to the one below (-Wl,--wrap=recv): on the client's
// socket it hands out the mail host's pieces, one a wait, as a network would.
int fake_socket = -1;
std::vector<std::string> pieces;
std::size_t next_piece = 0;
bool piece_just_given = false;

std::string read_whole(const char* name) {
  std::ifstream in(name, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void check_buffers() {
  if (connection.reply_buffer[Connection::reply_size - 1] != '\0') std::abort();
  if (connection.smtp_buffer[Connection::smtp_size - 1] != '\0') std::abort();
  if (connection.reply_length > Connection::reply_size - 1) std::abort();
}

// Every record: 76 characters, none of which ends a line or the file, then CR LF.
void check_index() {
  const std::string index = read_whole("korvel.hdr");
  if (index.size() % 78 != 0) std::abort();
  for (std::size_t at = 0; at < index.size(); at += 78) {
    for (std::size_t k = at; k < at + 76; ++k)
      if (index[k] == '\0' || index[k] == '\r' || index[k] == '\n' || index[k] == 0x1A) std::abort();
    if (index.compare(at + 76, 2, "\r\n") != 0) std::abort();
  }
  if (index_headers() && receive_state.record_count != static_cast<int>(index.size() / 78)) std::abort();
}

void dialogue(std::uint8_t choice) {
  switch (choice % 4) {
    case 0:
      switches.checking_password = choice & 4 ? 'y' : 'n';
      if (login_exchange() == 0) close_session();
      break;
    case 1:
      for (int replies = 0; replies < 64 && read_reply() == 0 && connection.reply_length > 0; ++replies) {
        int length = 0;
        if (read_length(connection.reply_buffer, length) && length < 0) std::abort();
        check_buffers();
      }
      break;
    case 2:
      for (int replies = 0; replies < 64; ++replies) {
        std::snprintf(connection.smtp_buffer, sizeof connection.smtp_buffer, "RCPT TO:<ann>\n");
        if (smtp_exchange() != 0 || connection.reply_length <= 0) break;
        check_buffers();
      }
      break;
    case 3:
      if (fetch_headers() == 0) check_index();
      break;
  }
}

}  // namespace

extern "C" ssize_t __real_recv(int fd, void* buffer, std::size_t size, int flags);
extern "C" ssize_t __wrap_recv(int fd, void* buffer, std::size_t size, int flags) {
  if (fd != fake_socket) return __real_recv(fd, buffer, size, flags);
  if (piece_just_given) {  // the next piece is still on its way: the reader waits for it
    piece_just_given = false;
    errno = EAGAIN;
    return -1;
  }
  while (next_piece < pieces.size() && pieces[next_piece].empty()) ++next_piece;
  if (next_piece == pieces.size()) return 0;  // the mail host closed
  std::string& piece = pieces[next_piece];
  const std::size_t taken = std::min(size, piece.size());
  std::memcpy(buffer, piece.data(), taken);
  piece.erase(0, taken);
  piece_just_given = true;
  return static_cast<ssize_t>(taken);
}

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  ::setenv("KVHOST_TIME_SCALE", "0", 1);
  ::setenv("KVHOST_QUIET", "1", 1);
  ::signal(SIGPIPE, SIG_IGN);
  char pattern[] = "/tmp/kvfzXXXXXX";
  if (!::mkdtemp(pattern) || ::chdir(pattern) != 0) std::abort();
  init_screen();
  std::snprintf(profile.system, sizeof profile.system, "mailhost");
  std::snprintf(profile.user_id, sizeof profile.user_id, "ann");
  std::snprintf(profile.password, sizeof profile.password, "secret");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0 || size > 65536) return -1;
  int ends[2];
  if (::socketpair(AF_UNIX, SOCK_STREAM, 0, ends) != 0) std::abort();
  // One byte waits on the socket, so that a wait for input never waits.
  if (::write(ends[1], "", 1) != 1) std::abort();
  const std::string sent(reinterpret_cast<const char*>(data) + 1, size - 1);
  pieces.clear();
  for (std::size_t from = 0;;) {
    const std::size_t cut = sent.find("\xff\xff", from);
    pieces.push_back(sent.substr(from, cut - from));
    if (cut == std::string::npos) break;
    from = cut + 2;
  }
  next_piece = 0;
  piece_just_given = false;
  fake_socket = ends[0];
  connection.socket_handle = static_cast<int16_t>(ends[0]);
  std::snprintf(connection.service_name, sizeof connection.service_name, "pop");
  platform::script_keys(std::vector<std::uint16_t>(256, platform::keys::enter));
  try {
    dialogue(data[0]);
  } catch (const platform::KeyScriptRanDry&) {}
  platform::clear_scripted_keys();
  check_buffers();
  // Through the socket library, which forgets what it read ahead for the handle.
  if (connection.socket_handle >= 0) platform::net_close(connection.socket_handle);
  connection.socket_handle = -1;
  ::close(ends[1]);
  return 0;
}
