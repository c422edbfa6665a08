// The network software on BSD sockets of the host. Handles are the host's descriptors, kept
// non-blocking so that every wait can honour the interrupt keys and the time-out.
#include "platform/net/net.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>

#include "platform/dos/file_descriptor.h"
#include "platform/dos/interrupt.h"
#include "platform/dos/terminal_hooks.h"
#include "platform/dos/wait.h"

namespace platform {

namespace {

int error_number = 0;
NetStandIns stand_ins;
LongReadNotice long_read_notice;

// The notice of one read: begun once it has waited long enough, ended when the read
// returns.
class LongReadWatch {
 public:
  LongReadWatch() = default;
  LongReadWatch(const LongReadWatch&) = delete;
  LongReadWatch& operator=(const LongReadWatch&) = delete;
  ~LongReadWatch() {
    if (begun_ && long_read_notice.end) long_read_notice.end();
  }
  // How long the next wait may last before the notice is due; the whole of `left` when
  // it is not (or no longer) due.
  int next_wait_ms(int left_ms) {
    if (begun_ || !long_read_notice.begin) return left_ms;
    const auto waited = std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::steady_clock::now() - started_).count();
    const long due = long_read_notice.after_ms - waited;
    if (due <= 0) {
      begun_ = true;
      long_read_notice.begin();
      return left_ms;
    }
    return static_cast<int>(std::min<long>(due, left_ms));
  }

 private:
  std::chrono::steady_clock::time_point started_ = std::chrono::steady_clock::now();
  bool begun_ = false;
};

int fail(int bsd_error) {
  error_number = bsd_error;
  return -1;
}

int fail_host() { return fail(net_error_from_host(errno)); }

// Waits until the descriptor is ready for `events` or the time-out ends; an interrupt key
// ends the wait at once. 1 ready, 0 timed out, -1 interrupted or failed (error number set).
int wait_ready(int fd, short events, int timeout_ms) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  terminal_hook::flush();
  short revents = 0;
  switch (wait_for(WaitRequest{.fd = fd, .events = events, .deadline = deadline}, &revents)) {
    case WaitEnd::ready:
      if (revents & POLLNVAL) return fail(net_ebadf);
      poll_interrupt();
      return 1;
    case WaitEnd::deadline:
      return 0;
    case WaitEnd::signalled:
      poll_interrupt();
      return fail(net_eintr);
    case WaitEnd::failed:
      break;
  }
  return fail_host();
}

bool valid_handle(int handle) { return handle >= 0 && ::fcntl(handle, F_GETFD) != -1; }

// Parses one part of a dotted address: decimal, octal after a leading 0, hexadecimal after
// 0x. Advances `p`; false when no digit starts the part or the value leaves 32 bits.
bool parse_part(const char*& p, uint64_t& value) {
  if (!std::isdigit(static_cast<unsigned char>(*p))) return false;
  int base = 10;
  if (*p == '0') {
    ++p;
    base = 8;
    if (*p == 'x' || *p == 'X') {
      base = 16;
      ++p;
    }
  }
  value = 0;
  for (;; ++p) {
    unsigned char c = static_cast<unsigned char>(*p);
    int digit;
    if (std::isdigit(c)) {
      digit = c - '0';
      if (digit >= base) return false;
    } else if (base == 16 && std::isxdigit(c)) {
      digit = std::tolower(c) - 'a' + 10;
    } else {
      break;
    }
    value = value * base + digit;
    if (value > 0xFFFFFFFFull) return false;
  }
  return true;
}

// One services(5) line: "name port/protocol [aliases ...] [# comment]".
bool match_service_line(const std::string& line, const char* name, const char* protocol,
                        ServiceEntry& entry) {
  std::string text = line.substr(0, line.find('#'));
  const char* blanks = " \t\r\n";
  std::string words[64];
  int count = 0;
  size_t at = text.find_first_not_of(blanks);
  while (at != std::string::npos && count < 64) {
    size_t end = text.find_first_of(blanks, at);
    words[count++] = text.substr(at, end == std::string::npos ? std::string::npos : end - at);
    at = end == std::string::npos ? end : text.find_first_not_of(blanks, end);
  }
  if (count < 2) return false;
  size_t slash = words[1].find('/');
  if (slash == std::string::npos || words[1].substr(slash + 1) != protocol) return false;
  bool named = words[0] == name;
  for (int i = 2; i < count && !named; ++i) named = words[i] == name;
  if (!named) return false;
  std::string digits = words[1].substr(0, slash);
  if (digits.empty() || digits.size() > 5 || digits.find_first_not_of("0123456789") != std::string::npos)
    return false;
  long port = std::strtol(digits.c_str(), nullptr, 10);
  if (port < 1 || port > 65535) return false;
  entry.port = htons(static_cast<uint16_t>(port));
  return true;
}

bool file_service(const char* name, const char* protocol, ServiceEntry& entry) {
  const char* path = std::getenv("KVHOST_SERVICES");
  if (!path || !*path) return false;
  FILE* f = std::fopen(path, "r");
  if (!f) return false;
  std::string line;
  bool found = false;
  int c;
  while (!found) {
    line.clear();
    while ((c = std::fgetc(f)) != EOF && c != '\n') line.push_back(static_cast<char>(c));
    if (line.empty() && c == EOF) break;
    found = match_service_line(line, name, protocol, entry);
  }
  std::fclose(f);
  return found;
}

bool system_service(const char* name, const char* protocol, ServiceEntry& entry) {
  if (stand_ins.system_service) return stand_ins.system_service(name, protocol, entry);
  servent result;
  servent* found = nullptr;
  char scratch[4096];
  if (::getservbyname_r(name, protocol, &result, scratch, sizeof scratch, &found) != 0 || !found)
    return false;
  entry.port = static_cast<uint16_t>(found->s_port);
  return true;
}

// What one recv took beyond what the read asked for, handed out by the next reads of the same
// handle: a message read 512 bytes at a time then costs one system call per 64 KB instead
// of one per piece. One connection is open at a time, so one buffer serves.
struct ReadAhead {
  int handle = -1;
  std::size_t start = 0, end = 0;
  char bytes[64 * 1024];

  void fill(int h, std::size_t count) {
    handle = h;
    start = 0;
    end = count;
  }
  int take(int h, char* out, int size) {
    if (h != handle || start == end) return 0;
    std::size_t n = std::min(end - start, static_cast<std::size_t>(size));
    std::memcpy(out, bytes + start, n);
    start += n;
    return static_cast<int>(n);
  }
  // The handle's connection is gone: what it left is never given to another.
  void drop(int h) {
    if (h == handle) fill(-1, 0);
  }
};
ReadAhead read_ahead;

// A socket whose connect timed out is still connecting in the host; a fresh one is put on
// the same handle so that the caller's next attempt starts anew.
void renew_socket(int handle) {
  read_ahead.drop(handle);
  FileDescriptor fresh(::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
  if (fresh.is_open()) ::dup3(fresh.get(), handle, O_CLOEXEC);
}

}  // namespace

int& net_error() { return error_number; }

int net_error_from_host(int e) {
  switch (e) {
    case EPERM:
      return net_eperm;
    case ENOENT:
      return net_enoent;
    case EINTR:
      return net_eintr;
    case EIO:
      return net_eio;
    case EBADF:
      return net_ebadf;
    case ENOMEM:
      return net_enomem;
    case EACCES:
      return net_eacces;
    case EFAULT:
      return net_efault;
    case EINVAL:
      return net_einval;
    case ENFILE:
      return net_enfile;
    case EMFILE:
      return net_emfile;
    case EPIPE:
      return net_epipe;
    case EAGAIN:
      return net_ewouldblock;
    case EINPROGRESS:
      return net_einprogress;
    case EALREADY:
      return net_ealready;
    case ENOTSOCK:
      return net_enotsock;
    case EDESTADDRREQ:
      return net_edestaddrreq;
    case EMSGSIZE:
      return net_emsgsize;
    case EPROTOTYPE:
      return net_eprototype;
    case ENOPROTOOPT:
      return net_enoprotoopt;
    case EPROTONOSUPPORT:
      return net_eprotonosupport;
    case ESOCKTNOSUPPORT:
      return net_esocktnosupport;
    case EOPNOTSUPP:
      return net_eopnotsupp;
    case EPFNOSUPPORT:
      return net_epfnosupport;
    case EAFNOSUPPORT:
      return net_eafnosupport;
    case EADDRINUSE:
      return net_eaddrinuse;
    case EADDRNOTAVAIL:
      return net_eaddrnotavail;
    case ENETDOWN:
      return net_enetdown;
    case ENETUNREACH:
      return net_enetunreach;
    case ENETRESET:
      return net_enetreset;
    case ECONNABORTED:
      return net_econnaborted;
    case ECONNRESET:
      return net_econnreset;
    case ENOBUFS:
      return net_enobufs;
    case EISCONN:
      return net_eisconn;
    case ENOTCONN:
      return net_enotconn;
    case ESHUTDOWN:
      return net_eshutdown;
    case ETOOMANYREFS:
      return net_etoomanyrefs;
    case ETIMEDOUT:
      return net_etimedout;
    case ECONNREFUSED:
      return net_econnrefused;
    case ELOOP:
      return net_eloop;
    case ENAMETOOLONG:
      return net_enametoolong;
    case EHOSTDOWN:
      return net_ehostdown;
    case EHOSTUNREACH:
      return net_ehostunreach;
    default:
      return net_eio;
  }
}

uint32_t net_inet_addr(const char* text) {
  const uint32_t none = 0xFFFFFFFFu;
  if (!text) return none;
  uint64_t parts[4];
  int count = 0;
  const char* p = text;
  for (;;) {
    if (count == 4 || !parse_part(p, parts[count])) return none;
    ++count;
    if (*p != '.') break;
    ++p;
  }
  // After the address only blanks may follow.
  for (; *p; ++p)
    if (!std::isspace(static_cast<unsigned char>(*p))) return none;
  uint64_t value = 0;
  switch (count) {
    case 1:
      value = parts[0];
      break;
    case 2:
      if (parts[0] > 0xFF || parts[1] > 0xFFFFFF) return none;
      value = parts[0] << 24 | parts[1];
      break;
    case 3:
      if (parts[0] > 0xFF || parts[1] > 0xFF || parts[2] > 0xFFFF) return none;
      value = parts[0] << 24 | parts[1] << 16 | parts[2];
      break;
    case 4:
      if (parts[0] > 0xFF || parts[1] > 0xFF || parts[2] > 0xFF || parts[3] > 0xFF) return none;
      value = parts[0] << 24 | parts[1] << 16 | parts[2] << 8 | parts[3];
      break;
  }
  return htonl(static_cast<uint32_t>(value));
}

bool net_host_lookup(const char* name, HostEntry& entry) {
  if (stand_ins.host_lookup) return stand_ins.host_lookup(name, entry);
  // A host name holds no blanks; a fixed-width field may carry some behind it.
  std::string host = name ? name : "";
  while (!host.empty() && std::isspace(static_cast<unsigned char>(host.back()))) host.pop_back();
  if (host.empty()) {
    error_number = host_not_found;
    return false;
  }
  terminal_hook::flush();
  addrinfo hints{};
  hints.ai_family = AF_INET;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* found = nullptr;
  int r = ::getaddrinfo(host.c_str(), nullptr, &hints, &found);
  if (r != 0) {
    switch (r) {
      case EAI_NONAME:
        error_number = host_not_found;
        break;
      case EAI_AGAIN:
        error_number = host_try_again;
        break;
      case EAI_FAIL:
        error_number = host_no_recovery;
        break;
#ifdef EAI_NODATA
      case EAI_NODATA:
        error_number = host_no_address;
        break;
#endif
#ifdef EAI_ADDRFAMILY
      case EAI_ADDRFAMILY:
        error_number = host_no_address;
        break;
#endif
      default:
        error_number = -1;
        break;  // the resolver itself failed
    }
    return false;
  }
  const sockaddr_in* in = reinterpret_cast<const sockaddr_in*>(found->ai_addr);
  entry.address_length = 4;
  std::memcpy(entry.address, &in->sin_addr, 4);
  ::freeaddrinfo(found);
  return true;
}

bool net_service_lookup(const char* name, const char* protocol, ServiceEntry& entry) {
  if (!name || !protocol || !*name) return false;
  return file_service(name, protocol, entry) || system_service(name, protocol, entry);
}

int net_socket(int family, int type, int protocol) {
  if (family != af_inet) return fail(net_eafnosupport);
  if (type != sock_stream) return fail(net_esocktnosupport);
  if (protocol != 0 && protocol != IPPROTO_TCP) return fail(net_eprotonosupport);
  FileDescriptor socket(::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
  if (!socket.is_open()) return fail_host();
  if (socket.get() > 0x7FFF) return fail(net_emfile);  // handles are 16-bit
  read_ahead.drop(socket.get());
  return socket.release();
}

int net_connect(int handle, const SocketAddress& address, int length) {
  if (length != static_cast<int>(sizeof(SocketAddress))) return fail(net_einval);
  if (address.family != af_inet) return fail(net_eafnosupport);
  if (stand_ins.connect) return stand_ins.connect(handle, address);
  if (!valid_handle(handle)) return fail(net_ebadf);
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_port = address.port;
  std::memcpy(&to.sin_addr, address.address, 4);
  terminal_hook::flush();
  if (interrupt_pending()) {
    poll_interrupt();
    return fail(net_eintr);
  }
  if (::connect(handle, reinterpret_cast<const sockaddr*>(&to), sizeof to) == 0) return 0;
  if (errno != EINPROGRESS) return fail_host();
  int ready = wait_ready(handle, POLLOUT, net_timeout_ms());
  if (ready < 0) {
    renew_socket(handle);
    return -1;
  }
  if (ready == 0) {
    renew_socket(handle);
    return fail(net_etimedout);
  }
  int so_error = 0;
  socklen_t len = sizeof so_error;
  if (::getsockopt(handle, SOL_SOCKET, SO_ERROR, &so_error, &len) != 0) return fail_host();
  if (so_error != 0) return fail(net_error_from_host(so_error));
  return 0;
}

int net_read(int handle, void* buffer, int size) {
  // No check of the handle beyond its sign: recv itself refuses a closed one (EBADF), and a
  // message read in small pieces would pay for the check on every piece.
  if (handle < 0) return fail(net_ebadf);
  if (size <= 0) return 0;
  char* out = static_cast<char*>(buffer);
  std::optional<LongReadWatch> waiting;
  std::chrono::steady_clock::time_point deadline;
  // What has arrived already is taken at once: only a read that has to wait brings the
  // terminal up to date first, so a message read in small pieces does not redraw for each.
  for (;;) {
    if (interrupt_pending()) {
      poll_interrupt();
      return fail(net_eintr);
    }
    if (int taken = read_ahead.take(handle, out, size); taken > 0) {
      // Whatever else has arrived belongs to this read as well, as the socket would give it.
      if (taken < size) {
        ssize_t more = ::recv(handle, out + taken, static_cast<size_t>(size - taken), 0);
        if (more > 0) taken += static_cast<int>(more);
      }
      return taken;
    }
    ssize_t n = ::recv(handle, read_ahead.bytes, sizeof read_ahead.bytes, 0);
    if (n > 0) {
      read_ahead.fill(handle, static_cast<std::size_t>(n));
      continue;
    }
    if (n == 0) return 0;
    if (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) return fail_host();
    // The time-out counts from the first wait of this read; the notice may cut the wait
    // in two.
    if (!waiting) {
      waiting.emplace();
      deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(net_timeout_ms());
    }
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now()).count();
    if (left <= 0) return fail(net_etimedout);
    int ready = wait_ready(handle, POLLIN, waiting->next_wait_ms(static_cast<int>(left)));
    if (ready < 0) return -1;
  }
}

void net_set_long_read_notice(const LongReadNotice& notice) { long_read_notice = notice; }

int net_write(int handle, const void* buffer, int size) {
  if (!valid_handle(handle)) return fail(net_ebadf);
  const char* p = static_cast<const char*>(buffer);
  int done = 0;
  while (done < size) {
    ssize_t n = ::send(handle, p + done, static_cast<size_t>(size - done), MSG_NOSIGNAL);
    if (n >= 0) {
      done += static_cast<int>(n);
      continue;
    }
    if (errno == EINTR) continue;
    if (errno != EAGAIN && errno != EWOULDBLOCK) return fail_host();
    int ready = wait_ready(handle, POLLOUT, net_timeout_ms());
    if (ready < 0) return -1;
    if (ready == 0) return fail(net_etimedout);
  }
  return done;
}

int net_close(int handle) {
  if (handle < 0) return fail(net_ebadf);
  read_ahead.drop(handle);
  if (::close(handle) != 0) return fail_host();
  return 0;
}

int net_local_host_name(char* buffer, int size) {
  if (!buffer || size <= 0) return fail(net_einval);
  char name[256] = {};
  if (::gethostname(name, sizeof name - 1) != 0) return fail_host();
  int keep = static_cast<int>(std::strlen(name));
  if (keep > 10) keep = 10;
  if (keep > size - 1) keep = size - 1;
  std::memcpy(buffer, name, static_cast<size_t>(keep));
  buffer[keep] = '\0';
  return 0;
}

int net_timeout_ms() {
  const char* text = std::getenv("KVHOST_READ_TIMEOUT");
  if (text && *text) {
    char* end = nullptr;
    double seconds = std::strtod(text, &end);
    if (end != text && *end == '\0' && seconds > 0 && seconds <= 86400)
      return static_cast<int>(seconds * 1000);
  }
  return 120 * 1000;
}

NetStandIns& net_stand_ins() { return stand_ins; }

}  // namespace platform
