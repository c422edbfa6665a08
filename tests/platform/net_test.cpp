// The network software on loopback: connect, read, write and close on handles, the BSD error
// numbers, the read time-out, dotted addresses, the services file and the host name.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "platform/dos/interrupt.h"
#include "platform/net/net.h"
#include "tests/support/scoped_env.h"

using namespace platform;

namespace {

// A loopback listener of the host, on a free port.
struct Listener {
  int fd = -1;
  uint16_t port = 0;  // host order
  Listener() {
    fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // The port stays 0, which lets bind choose a free one; getsockname then writes the chosen port
    // back into the same structure.
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    ::listen(fd, 4);
    socklen_t len = sizeof a;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
    port = ntohs(a.sin_port);
  }
  // Blocks until a connection is queued. The caller owns the returned descriptor and closes it;
  // the destructor closes just the listening one.
  int accept_one() { return ::accept(fd, nullptr, nullptr); }
  ~Listener() {
    if (fd >= 0) ::close(fd);
  }
};

SocketAddress loopback(uint16_t port) {
  // The braces zero the middle address bytes, which leaves 127.0.0.1. The port is stored in
  // network order.
  SocketAddress a{};
  a.family = af_inet;
  a.port = htons(port);
  a.address[0] = 127;
  a.address[3] = 1;
  return a;
}

// A port on which nothing listens: bound once, then released.
uint16_t closed_port() {
  Listener l;
  // The port is copied into the result before the destructor closes the listener.
  return l.port;
}

std::string temp_file(const std::string& text) {
  // A writable array, because mkstemp puts the real name in place of the X's. The file stays on
  // disk until the caller removes it.
  char path[] = "/tmp/kvnetXXXXXX";
  int fd = ::mkstemp(path);
  ssize_t written = ::write(fd, text.data(), text.size());
  (void)written;
  ::close(fd);
  return path;
}

}  // namespace

TEST(Net, ConnectWriteReadClose) {
  Listener l;
  int h = net_socket(af_inet, sock_stream, 0);
  ASSERT_GE(h, 0);
  SocketAddress a = loopback(l.port);
  // The kernel finishes the connection from the listen queue, so connect returns before accept is
  // called and one thread can play both ends.
  ASSERT_EQ(net_connect(h, a, 16), 0);
  int peer = l.accept_one();
  ASSERT_GE(peer, 0);

  EXPECT_EQ(net_write(h, "QUIT \n", 6), 6);
  char got[16] = {};
  ASSERT_EQ(::recv(peer, got, sizeof got, 0), 6);
  EXPECT_STREQ(got, "QUIT \n");

  // Bytes go through as sent: no text translation either way.
  ASSERT_EQ(::send(peer, "+ok\r\n\x1a", 6, 0), 6);
  char reply[32] = {};
  // Text mode under DOS would turn "\r\n" into "\n" and take 0x1A as the end of the file, so
  // getting all six bytes shows that neither happened.
  EXPECT_EQ(net_read(h, reply, sizeof reply), 6);
  EXPECT_EQ(std::string(reply, 6), std::string("+ok\r\n\x1a", 6));

  // A read never takes more than it is allowed.
  ASSERT_EQ(::send(peer, "abcdef", 6, 0), 6);
  char small[4] = {};
  EXPECT_EQ(net_read(h, small, 4), 4);
  // Two of the six bytes are left; the read returns them at once and does not wait to fill the
  // buffer.
  EXPECT_EQ(net_read(h, small, 4), 2);

  ::close(peer);
  EXPECT_EQ(net_read(h, reply, sizeof reply), 0) << "end of stream";
  EXPECT_EQ(net_close(h), 0);
  EXPECT_EQ(net_read(h, reply, sizeof reply), -1);
  EXPECT_EQ(net_error(), net_ebadf);
}

// Reads in small pieces take the stream in order; a read takes what was taken ahead and what
// has arrived since, as one read of the socket would; a closed handle's bytes never reach
// the next connection, whatever number it gets.
TEST(Net, SmallReadsTakeTheStreamAsItCame) {
  Listener l;
  int h = net_socket(af_inet, sock_stream, 0);
  SocketAddress a = loopback(l.port);
  ASSERT_EQ(net_connect(h, a, 16), 0);
  int peer = l.accept_one();
  std::string sent;
  // The pattern repeats every 23 letters, which does not divide 512: a lost or doubled piece would
  // shift the letters after it and show in the comparison.
  for (int i = 0; i < 200000; ++i) sent += static_cast<char>('a' + i % 23);
  // Everything is sent before the first read, on the same thread, so the amount has to fit in the
  // socket buffers or this send would block.
  ASSERT_EQ(::send(peer, sent.data(), sent.size(), 0), static_cast<ssize_t>(sent.size()));
  std::string got;
  char piece[512];
  while (got.size() < sent.size()) {
    int n = net_read(h, piece, sizeof piece);
    ASSERT_GT(n, 0);
    ASSERT_LE(n, 512);
    got.append(piece, static_cast<size_t>(n));
  }
  EXPECT_EQ(got, sent);

  ASSERT_EQ(::send(peer, "0123456789", 10, 0), 10);
  char small[4];
  EXPECT_EQ(net_read(h, small, 4), 4);
  ASSERT_EQ(::send(peer, "tail", 4, 0), 4);
  ::usleep(50000);
  char rest[64] = {};
  // Six bytes remain from the digits, and the pause has let the four of "tail" arrive; one read
  // must return both parts, 10 bytes in order.
  EXPECT_EQ(net_read(h, rest, sizeof rest), 10);
  EXPECT_EQ(std::string(rest, 10), "456789tail");

  ASSERT_EQ(::send(peer, "left over", 9, 0), 9);
  // Takes "left" and closes the handle with " over" unread; those five bytes must not turn up in
  // the second connection below.
  EXPECT_EQ(net_read(h, small, 4), 4);
  EXPECT_EQ(net_close(h), 0);
  ::close(peer);
  int again = net_socket(af_inet, sock_stream, 0);
  ASSERT_EQ(net_connect(again, a, 16), 0);
  int second = l.accept_one();
  ASSERT_EQ(::send(second, "new", 3, 0), 3);
  EXPECT_EQ(net_read(again, rest, sizeof rest), 3);
  EXPECT_EQ(std::string(rest, 3), "new");
  ::close(second);
  net_close(again);
}

TEST(Net, RefusedPortIsError61) {
  int h = net_socket(af_inet, sock_stream, 0);
  ASSERT_GE(h, 0);
  EXPECT_EQ(net_connect(h, loopback(closed_port()), 16), -1);
  EXPECT_EQ(net_error(), net_econnrefused);
  // A failed connect leaves the handle open, so it still has to be closed.
  EXPECT_EQ(net_close(h), 0);
}

TEST(Net, SilentListenerTimesOutWithError60) {
  // The setting is in seconds and the result in milliseconds.
  ScopedEnv timeout("KVHOST_READ_TIMEOUT", "1");
  EXPECT_EQ(net_timeout_ms(), 1000);
  Listener l;
  int h = net_socket(af_inet, sock_stream, 0);
  ASSERT_EQ(net_connect(h, loopback(l.port), 16), 0);
  // The peer is kept open and silent: closing it would make the read return 0 for end of stream
  // instead of timing out.
  int peer = l.accept_one();
  char buf[8];
  auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(net_read(h, buf, sizeof buf), -1);
  auto waited = std::chrono::steady_clock::now() - start;
  EXPECT_EQ(net_error(), net_etimedout);
  EXPECT_GE(waited, std::chrono::milliseconds(900));
  EXPECT_LT(waited, std::chrono::seconds(5));
  ::close(peer);
  net_close(h);
}

// An interrupt key ends a network wait at once; the routine runs there, and when it returns
// the call fails as interrupted.
TEST(Net, InterruptKeyEndsTheWait) {
  // Static, so that the lambda can count without a capture; zeroed on the next line because the
  // value outlives one run of the test.
  static int routine_runs;
  routine_runs = 0;
  install_interrupt([] { ++routine_runs; });
  Listener l;
  int h = net_socket(af_inet, sock_stream, 0);
  ASSERT_EQ(net_connect(h, loopback(l.port), 16), 0);
  int peer = l.accept_one();
  // Raised before the read begins, so the outcome does not hang on timing: the read has to notice
  // a key that was already recorded.
  std::raise(SIGINT);
  char buf[8];
  auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(net_read(h, buf, sizeof buf), -1);
  EXPECT_EQ(net_error(), net_eintr);
  EXPECT_EQ(routine_runs, 1);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1));
  // The next read waits again and gets what comes.
  ASSERT_EQ(::send(peer, "+", 1, 0), 1);
  EXPECT_EQ(net_read(h, buf, sizeof buf), 1);
  // Undoes the installed routine and then the signal handlers, so that later tests do not run with
  // them.
  install_interrupt(nullptr);
  ::signal(SIGINT, SIG_DFL);
  ::signal(SIGQUIT, SIG_DFL);
  ::close(peer);
  net_close(h);
}

// The notice of a read that waits long: begun once the read has waited its time, ended when
// the read returns, whatever it returns; a read that waits less calls neither.
TEST(Net, LongReadNoticeAroundAReadThatWaits) {
  static std::vector<std::string> calls;
  static std::chrono::steady_clock::time_point read_start, begun;
  // The first value is the wait in milliseconds before the notice begins, the same 150 that is
  // checked against the clock below.
  net_set_long_read_notice({150,
                            [] {
                              begun = std::chrono::steady_clock::now();
                              calls.push_back("begin");
                            },
                            [] { calls.push_back("end"); }});
  const struct {
    const char* what;
    int reply_after_ms;  // -1: never
    int result;
    std::vector<std::string> calls;
  } cases[] = {
      {"answered at once", 0, 1, {}},
      {"answered late", 500, 1, {"begin", "end"}},
      {"never answered", -1, -1, {"begin", "end"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // A second for the reply that never comes; the late one gets time enough on a busy
    // machine.
    ScopedEnv timeout("KVHOST_READ_TIMEOUT", c.reply_after_ms < 0 ? "1" : "30");
    calls.clear();
    Listener l;
    int h = net_socket(af_inet, sock_stream, 0);
    ASSERT_EQ(net_connect(h, loopback(l.port), 16), 0);
    int peer = l.accept_one();
    // Sent before the read starts, so the byte is already waiting and the notice has no cause to
    // begin.
    if (c.reply_after_ms == 0) { ASSERT_EQ(::send(peer, "+", 1, 0), 1); }
    // The late reply needs its own thread, since this one is blocked in net_read. For 0 and -1 the
    // thread ends at once.
    std::thread late([&] {
      if (c.reply_after_ms <= 0) return;
      std::this_thread::sleep_for(std::chrono::milliseconds(c.reply_after_ms));
      (void)::send(peer, "+", 1, 0);
    });
    char buf[8];
    read_start = std::chrono::steady_clock::now();
    EXPECT_EQ(net_read(h, buf, sizeof buf), c.result);
    const auto waited = std::chrono::steady_clock::now() - read_start;
    // Joined before the peer is closed, as the thread sends on it. Between start and join there
    // are just EXPECTs: an ASSERT would return early and destroy a thread that is still joinable,
    // which ends the program.
    late.join();
    EXPECT_EQ(calls, c.calls);
    if (!c.calls.empty()) { EXPECT_GE(begun - read_start, std::chrono::milliseconds(150)); }
    // The notice does not stretch the time-out.
    if (c.result < 0) {
      EXPECT_EQ(net_error(), net_etimedout);
      EXPECT_LT(waited, std::chrono::milliseconds(1500));
    }
    ::close(peer);
    net_close(h);
  }
  // The notice is shared by the whole process, so it is cleared for the tests that follow.
  net_set_long_read_notice({});
}

TEST(Net, ReadTimeoutSetting) {
  ::unsetenv("KVHOST_READ_TIMEOUT");
  EXPECT_EQ(net_timeout_ms(), 120000);
  // Text that is not wholly a positive number falls back to two minutes: "5s" is not read as 5,
  // and "0" does not mean no wait.
  for (const char* bad : {"", "abc", "-3", "0", "5s"}) {
    ScopedEnv e("KVHOST_READ_TIMEOUT", bad);
    EXPECT_EQ(net_timeout_ms(), 120000) << bad;
  }
  // Fractions of a second count: 0.5 becomes 500 milliseconds.
  ScopedEnv e("KVHOST_READ_TIMEOUT", "0.5");
  EXPECT_EQ(net_timeout_ms(), 500);
}

TEST(Net, WriteToVanishedPeerFailsWithoutSignal) {
  Listener l;
  int h = net_socket(af_inet, sock_stream, 0);
  ASSERT_EQ(net_connect(h, loopback(l.port), 16), 0);
  ::close(l.accept_one());
  std::string big(256 * 1024, 'x');
  int r = 0;
  // The first writes may succeed, because the kernel buffers them before it learns that the peer
  // has gone. Up to 50 writes of 256 KiB, 12.5 MiB together, give the error time to appear.
  for (int i = 0; i < 50 && r >= 0; ++i) r = net_write(h, big.data(), static_cast<int>(big.size()));
  EXPECT_EQ(r, -1);
  // Which of the two errors comes first depends on when the peer's reset arrives. A SIGPIPE at its
  // default setting would have ended the test program before this line.
  EXPECT_TRUE(net_error() == net_epipe || net_error() == net_econnreset) << net_error();
  net_close(h);
}

TEST(Net, SocketArgumentsAndConnectLength) {
  EXPECT_EQ(net_socket(1, sock_stream, 0), -1);
  EXPECT_EQ(net_error(), net_eafnosupport);
  EXPECT_EQ(net_socket(af_inet, 2, 0), -1);
  EXPECT_EQ(net_error(), net_esocktnosupport);
  int h = net_socket(af_inet, sock_stream, 0);
  ASSERT_GE(h, 0);
  // An address length of 8 instead of 16 must be refused as an invalid argument, whatever the
  // state of port 1.
  EXPECT_EQ(net_connect(h, loopback(1), 8), -1);
  EXPECT_EQ(net_error(), net_einval);
  net_close(h);
}

TEST(Net, ConnectStandInReplacesTheRealConnect) {
  static int calls;
  calls = 0;
  net_stand_ins().connect = [](int, const SocketAddress&) {
    ++calls;
    net_error() = net_etimedout;
    return -1;
  };
  Listener l;  // would accept, but the stand-in answers first
  int h = net_socket(af_inet, sock_stream, 0);
  EXPECT_EQ(net_connect(h, loopback(l.port), 16), -1);
  EXPECT_EQ(net_error(), net_etimedout);
  EXPECT_EQ(calls, 1);
  net_stand_ins().connect = nullptr;
  EXPECT_EQ(net_connect(h, loopback(l.port), 16), 0);
  net_close(h);
}

TEST(Net, ErrorNumbersUseTheSocketLibraryNumbering) {
  struct Case {
    // The host's numbers differ by system: on Linux ETIMEDOUT is 110 and must come out as 60,
    // while EBADF is 9 on both sides.
    int host, bsd;
  } cases[] = {{ETIMEDOUT, 60},    {EADDRINUSE, 48},  {ECONNREFUSED, 61}, {ECONNRESET, 54},
               {EHOSTUNREACH, 65}, {ENETUNREACH, 51}, {EAGAIN, 35},       {EINPROGRESS, 36},
               {ENOTCONN, 57},     {EBADF, 9},        {EPIPE, 32},        {EMFILE, 24}};
  for (auto c : cases) EXPECT_EQ(net_error_from_host(c.host), c.bsd) << c.host;
}

TEST(Net, DottedAddressConversion) {
  struct Case {
    const char* text;
    uint32_t address;  // host order; 0xFFFFFFFF for "not an address"
  } cases[] = {
      {"10.1.2.3", 0x0A010203},  {"127.0.0.1", 0x7F000001},  {"0x7f.1", 0x7F000001},
      {"127.1", 0x7F000001},     {"10.1.515", 0x0A010203},   {"012.0.0.1", 0x0A000001},
      {"167838211", 0x0A010203}, {"0x0A010203", 0x0A010203}, {"10.1.2.3  ", 0x0A010203},
      {"1abc", 0xFFFFFFFF},      {"1.2.3.4.5", 0xFFFFFFFF},  {"256.1.1.1", 0xFFFFFFFF},
      {"1.2.3.256", 0xFFFFFFFF}, {"08.1.1.1", 0xFFFFFFFF},   {"1..2", 0xFFFFFFFF},
      {"1.2.3.", 0xFFFFFFFF},    {"", 0xFFFFFFFF},           {"4294967296", 0xFFFFFFFF},
      {"1.2.65536", 0xFFFFFFFF}, {"10.1.2.3x", 0xFFFFFFFF},  {"abc", 0xFFFFFFFF},
  };
  // The result is in network order, so it is turned round before the comparison; the failure value
  // reads the same either way.
  for (auto c : cases) EXPECT_EQ(ntohl(net_inet_addr(c.text)), c.address) << c.text;
}

TEST(Net, HostLookup) {
  HostEntry e{};
  ASSERT_TRUE(net_host_lookup("localhost", e));
  EXPECT_EQ(e.address_length, 4);
  EXPECT_EQ(e.address[0], 127);

  // A stand-in gives the statuses that a test cannot get from the real resolver.
  net_stand_ins().host_lookup = [](const char*, HostEntry&) {
    net_error() = host_no_address;
    return false;
  };
  EXPECT_FALSE(net_host_lookup("localhost", e));
  EXPECT_EQ(net_error(), host_no_address);
  net_stand_ins().host_lookup = nullptr;

  EXPECT_FALSE(net_host_lookup("", e));
  EXPECT_EQ(net_error(), host_not_found);
}

TEST(Net, ServicesFileThenSystemDatabase) {
  // Each line tries one rule: aliases after the port, a comment at the end of a line, the same
  // name under two protocols, a port that is no number, and one above 65535. Asking for "vesk"
  // with tcp must pass over the udp line and find 2111.
  std::string path = temp_file(
      "# ports of the local mail host\n"
      "smtp\t2525/tcp\tmail\n"
      "pop 2109/tcp postoffice  # mailbox\n"
      "vesk 2110/udp\n"
      "vesk 2111/tcp\n"
      "broken x/tcp\n"
      "toolong 70000/tcp\n"
      "last 2200/tcp");  // no final line end
  ScopedEnv services("KVHOST_SERVICES", path);
  static bool system_asked;
  system_asked = false;
  // Knows just "fromsystem", so "broken" and "toolong" stay unfound even if the lookup goes on
  // from their bad lines to the system.
  net_stand_ins().system_service = [](const char* name, const char*, ServiceEntry& e) {
    system_asked = true;
    if (std::strcmp(name, "fromsystem") != 0) return false;
    e.port = htons(4000);
    return true;
  };
  struct Case {
    const char* name;
    int port;  // 0: not found
  } cases[] = {{"smtp", 2525}, {"mail", 2525}, {"pop", 2109},  {"postoffice", 2109}, {"vesk", 2111},
               {"last", 2200}, {"broken", 0},  {"toolong", 0}, {"fromsystem", 4000}, {"nosuch", 0}};
  for (auto c : cases) {
    ServiceEntry e{};
    bool found = net_service_lookup(c.name, "tcp", e);
    EXPECT_EQ(found, c.port != 0) << c.name;
    if (found) { EXPECT_EQ(ntohs(e.port), c.port) << c.name; }
  }
  ServiceEntry e{};
  // The loop above has set the flag through names missing from the file, so it is reset before
  // this check.
  system_asked = false;
  EXPECT_TRUE(net_service_lookup("smtp", "tcp", e));
  EXPECT_FALSE(system_asked) << "the file's entry wins";
  net_stand_ins().system_service = nullptr;
  std::remove(path.c_str());
}

TEST(Net, LocalHostNameIsCutToTenCharacters) {
  char name[32];
  // Filled with 'x' so that a missing terminator would show as extra characters.
  std::memset(name, 'x', sizeof name);
  ASSERT_EQ(net_local_host_name(name, sizeof name), 0);
  char host[256] = {};
  ::gethostname(host, sizeof host - 1);
  EXPECT_EQ(std::string(name), std::string(host).substr(0, 10));
  char tiny[4];
  // Four bytes hold three characters and the terminator; a name cut short still counts as success.
  ASSERT_EQ(net_local_host_name(tiny, sizeof tiny), 0);
  EXPECT_EQ(std::string(tiny), std::string(host).substr(0, 3));
}
