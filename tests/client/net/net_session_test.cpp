// Server sessions against the local mail host and its misbehaving modes: what each situation
// shows on rows 23 and 24, read back from display memory, with the scripted keyboard
// answering every press_any_key.
#include <arpa/inet.h>
#include <dirent.h>
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <cstring>
#include <string>

#include "client/net/connection.h"
#include "client/net/session.h"
#include "client/state/attributes.h"
#include "client/state/profile.h"
#include "client/state/switches.h"
#include "platform/console/keyboard.h"
#include "platform/dos/clock.h"
#include "platform/net/net.h"
#include "tests/client/hostile_peer.h"
#include "tests/support/mail_host.h"
#include "tests/support/scoped_env.h"
#include "winlib/screen.h"

namespace {

// The prompt as row() returns it: the leading blank parts it from the message before it, and the
// blank that press_any_key puts after it is trimmed away.
const char* const any_key = " press any key to continue...";

class NetSession : public ::testing::Test {
 protected:
  void SetUp() override {
    ::setenv("KVHOST_TIME_SCALE", "0", 1);
    ::setenv("KVHOST_QUIET", "1", 1);
    init_screen();
    clear_screen(attr_black);
    platform::clear_scripted_keys();
    set_profile("localhost", "ann", "secret");
    switches.message_count = 0;
    switches.checking_password = 'n';
    platform::net_stand_ins() = {};
  }
  void TearDown() override {
    platform::net_stand_ins() = {};
    platform::clear_scripted_keys();
  }

  // The host's own read time-out unless a test sets one; the value a test sets goes with it,
  // so a later test in the same process does not read with a one-second time-out.
  ScopedEnv read_timeout_{"KVHOST_READ_TIMEOUT", nullptr};

  static void set_profile(const char* system, const char* user, const char* password) {
    std::snprintf(profile.system, sizeof profile.system, "%s", system);
    std::snprintf(profile.user_id, sizeof profile.user_id, "%s", user);
    std::snprintf(profile.password, sizeof profile.password, "%s", password);
  }

  // A screen row without the blanks around it.
  static std::string row(int r) {
    std::string text;
    // A cell holds the character in its low byte and the attribute above it; the mask keeps the
    // character.
    for (int c = 0; c < 80; ++c) text += static_cast<char>(read_cell(r, c) & 0xFF);
    size_t first = text.find_first_not_of(' ');
    // A blank row gives an empty string, which the tests compare against to show that nothing was
    // reported. Without this exit, substr would be called with npos and throw.
    if (first == std::string::npos) return "";
    return text.substr(first, text.find_last_not_of(' ') - first + 1);
  }
  // The attribute of the first character shown on a row.
  static int row_attr(int r) {
    for (int c = 0; c < 80; ++c)
      if ((read_cell(r, c) & 0xFF) != ' ') return read_cell(r, c) >> 8;
    return -1;
  }
  // Answers `count` press_any_key waits; a further wait runs the script dry and fails.
  static void keys(int count) {
    // Together with the later check that scripted_keys_left is 0, this pins the exact number of
    // waits: one too few leaves a key behind, one too many finds none.
    for (int i = 0; i < count; ++i) platform::script_keys({platform::keys::enter});
  }
};

int open_descriptors() {
  // Counts the entries of /proc/self/fd without "." and "..". The descriptor opendir itself uses
  // is counted too, but equally in every call, so differences between two calls are right.
  int count = 0;
  DIR* d = ::opendir("/proc/self/fd");
  while (dirent* e = ::readdir(d)) count += e->d_name[0] != '.';
  ::closedir(d);
  return count;
}

}  // namespace

// Logging in to the mailbox services: every outcome and the rows it leaves.
TEST_F(NetSession, ConnectServiceSituations) {
  // The fields up to count_before set the scene, the others are what must come out. An empty
  // mailbox shows how the two mix: for "pop" with checking_password 'n' it is a failure with a
  // status message, while with 'y' it is a successful login that shows nothing.
  struct Case {
    const char* name;
    std::vector<std::string> options = {};  // of the mail host
    int messages = 0;
    const char* system = "localhost";
    const char* service = "pop";
    const char* password = "secret";
    char checking_password = 'n';
    // Put into switches.message_count before the login, so that a replaced count can be told from
    // a kept one: the empty mailbox turns 5 into 0, the reply without digits leaves 7 alone.
    int32_t count_before = 0;
    int keys = 0;  // press_any_key waits
    int result = 0;
    std::string row23 = "", row24 = "";
    // The default of -1 skips the attribute check, for cases that leave row 24 blank.
    int row24_attr = -1;
    int32_t count_after = 0;
  } cases[] = {
      {.name = "twelve waiting", .messages = 12, .count_after = 12},
      {.name = "dotted address", .messages = 2, .system = "127.0.0.1", .service = "vesk", .count_after = 2},
      {.name = "pop, empty mailbox",
       .count_before = 5,
       .result = -1,
       .row24 = "You Have No Messages on <localhost>...",
       .row24_attr = attr_status},
      {.name = "password check, empty mailbox", .service = "vesk", .checking_password = 'y', .count_before = 5},
      {.name = "'#' without digits",
       .options = {"--misbehave", "no-count"},
       .count_before = 7,
       .keys = 1,
       .result = -1,
       .row24 = std::string("Too many messages on <localhost>,") + any_key,
       .row24_attr = attr_error,
       .count_after = 7},
      {.name = "wrong password",
       .messages = 3,
       .password = "wrong",
       .keys = 1,
       .result = -1,
       .row23 = "Unexpected response from <pop> server on <localhost>,",
       .row24 = std::string("Msg=<- Wrong user name or password>,") + any_key,
       .row24_attr = attr_error},
      {.name = "greeting not positive",
       .options = {"--misbehave", "bad-greeting"},
       .service = "vesk",
       .keys = 1,
       .result = -1,
       .row24 = std::string("Unable to connect to <vesk> server on <localhost>,") + any_key,
       .row24_attr = attr_error},
      {.name = "closed before the greeting",
       .options = {"--misbehave", "close"},
       .keys = 1,
       .result = -1,
       .row24 = std::string("Unable to connect to <pop> server on <localhost>,") + any_key,
       .row24_attr = attr_error},
      {.name = "overlong greeting",
       .options = {"--misbehave", "overlong"},
       .keys = 1,
       .result = -1,
       .row23 = "Unexpected response from <pop> server on <localhost>,",
       .row24 = "Msg=<" + std::string(29, 'x') + ">," + any_key,
       .row24_attr = attr_error},
      {.name = "port refused",
       .options = {"--misbehave", "refuse"},
       .keys = 1,
       .result = -1,
       .row23 = "CONNECT failure to <pop> server on <localhost>,",
       .row24 = std::string("ERRNO='61' (Host may be down),") + any_key,
       .row24_attr = attr_error},
      {.name = "greeting never comes",
       .options = {"--misbehave", "stall"},
       .keys = 1,
       .result = -1,
       .row24 = std::string("Recv Read Error:  '60' on <localhost>,") + any_key,
       .row24_attr = attr_error},
      {.name = "login never answered",
       .options = {"--misbehave", "stall-login"},
       .service = "vesk",
       .keys = 1,
       .result = -1,
       .row24 = std::string("Recv Read Error:  '60' on <localhost>,") + any_key,
       .row24_attr = attr_error},
      {.name = "1abc",
       .system = "1abc",
       .keys = 1,
       .result = -1,
       .row24 = std::string("Invalid host name:  <1abc>,") + any_key,
       .row24_attr = attr_error},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A second for the replies that never come; the host's answers get time enough on a
    // busy machine.
    const bool never_answered = c.row24.find("'60'") != std::string::npos;
    ::setenv("KVHOST_READ_TIMEOUT", never_answered ? "1" : "30", 1);
    // The host lives for one pass of the loop, so its message count and misbehaviour end with the
    // case.
    MailHost host(c.messages, c.options);
    clear_screen(attr_black);
    set_profile(c.system, "ann", c.password);
    switches.checking_password = c.checking_password;
    switches.message_count = c.count_before;
    keys(c.keys);
    // Taken before the login because the total runs on from case to case; only the difference says
    // how long this one stayed on its message.
    uint64_t ticks = platform::tick_total();
    EXPECT_EQ(connect_service(c.service), c.result);
    EXPECT_EQ(platform::scripted_keys_left(), 0u);
    // The overlong greeting ends up here as an unexpected response: its first 1024 bytes start
    // with '+' and pass as a greeting, and what is left over is then read as the answer to the
    // login.
    EXPECT_EQ(row(23), c.row23);
    EXPECT_EQ(row(24), c.row24);
    if (!c.row23.empty()) { EXPECT_EQ(row_attr(23), attr_error); }
    if (c.row24_attr >= 0) { EXPECT_EQ(row_attr(24), c.row24_attr); }
    EXPECT_EQ(switches.message_count, c.count_after);
    // The service name is recorded on failure as well; resolve_host and the error messages take it
    // from connection.
    EXPECT_STREQ(connection.service_name, c.service);
    EXPECT_LE(connection.reply_length, 1024);
    // The buffer has one byte beyond the 1024 a read may fill, and that byte has to stay zero so
    // the reply can be used as a string.
    EXPECT_EQ(connection.reply_buffer[1024], '\0');
    // The status message takes no key. It stays up for a time instead, so the clock must have
    // moved on by at least 54 ticks.
    if (c.row24_attr == attr_status) { EXPECT_GE(platform::tick_total() - ticks, 54u); }
    // Only a successful login leaves a session open. After a failure the socket is already closed,
    // and a second close would report an error of its own.
    if (c.result == 0) close_session();
    // Drops keys an unexpected outcome left over, so one failing case does not answer the waits of
    // the next.
    platform::clear_scripted_keys();
  }
}

// The count after '#' is taken whole up to 2,147,483,647; a larger one, one with a sign, or
// one not made of digits ends the login with its own message instead of a count that wrapped
// into another one or was left from an earlier login.
TEST_F(NetSession, LoginCounts) {
  const std::string too_many = std::string("Too many messages on <localhost>,") + any_key;
  // The accepted values are chosen to show a narrow count. In 16 bits 65537 would come out as 1
  // and 40000 as -25536; 2147483648 is one more than 32 signed bits hold and would wrap to the
  // lowest negative number.
  struct Case {
    const char* reply;
    int result;
    int32_t count_after;  // switches.message_count starts at 7
    std::string row24;
  } cases[] = {
      {"#65537 messages\n", 0, 65537, ""},
      {"#  40000\n", 0, 40000, ""},
      {"#2147483647\n", 0, 2147483647, ""},
      {"#2147483648\n", -1, 7, too_many},
      {"#99999999999999999999 messages\n", -1, 7, too_many},
      {"#-5 messages\n", -1, 7, too_many},
      {"#+5 messages\n", -1, 7, too_many},
      {"#12\r\n", 0, 12, ""},
      {"#\n", -1, 7, too_many},
      {"# messages waiting\n", -1, 7, too_many},
      {"#12abc messages\n", -1, 7, too_many},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.reply);
    // The peer plays the host with just enough of the dialogue for a login: a positive greeting,
    // one line read from the client, then the reply under test. If no login line arrives it gives
    // up without replying.
    HostilePeer peer([&](const std::string&, PeerConnection& conn) {
      conn.send("+ peer ready\n");
      std::string login;
      if (!conn.line(login)) return;
      conn.send(c.reply);
      conn.finish();
    });
    clear_screen(attr_black);
    // No accepted reply carries a 7, so a 7 afterwards means the count was left alone.
    switches.message_count = 7;
    // A rejected count is reported with a wait for a key, an accepted one shows nothing, so the
    // expected text also decides how many keys are needed.
    keys(c.row24.empty() ? 0 : 1);
    EXPECT_EQ(connect_service("pop"), c.result);
    EXPECT_EQ(platform::scripted_keys_left(), 0u);
    EXPECT_EQ(switches.message_count, c.count_after);
    EXPECT_EQ(row(24), c.row24);
    if (c.result == 0) close_session();
  }
}

// The login line is "HELO", the user ID, the password, each after one blank, then a blank
// and a line feed; the host's log keeps it with the password replaced.
TEST_F(NetSession, LoginLineAndQuitOnTheWire) {
  MailHost host(1);
  ASSERT_EQ(connect_service("vesk"), 0);
  // The login line went out (the log below shows it), and none of it, the password least of
  // all, is left in the buffer.
  for (char byte : connection.command_buffer) EXPECT_EQ(byte, '\0');
  EXPECT_EQ(close_session(), 0);
  // The log is read after close_session so that the QUIT is in it as well.
  std::string log = host.log();
  // In the raw string \n is a backslash and an n, the way the log writes a line feed. The password
  // is replaced there, and the blank before each line feed is part of the command.
  EXPECT_NE(log.find(R"("received": "HELO ann <redacted> \nQUIT \n")"), std::string::npos) << log;
  EXPECT_NE(log.find(R"({"login": "accepted", "user": "ann"})"), std::string::npos) << log;
  EXPECT_EQ(log.find("secret"), std::string::npos);
  EXPECT_EQ(row(23) + row(24), "");
}

TEST_F(NetSession, ResolveHostSituations) {
  static int lookups;
  // The lookups field shows which way a name takes. Numeric forms such as "0x7f.1" are converted
  // without a lookup, "1abc" is refused without one, and the other names cost exactly one.
  struct Case {
    const char* system;
    int status = 0;  // the stand-in's lookup status; 0 finds 127.0.0.1
    int result = 0;
    int keys = 0;
    std::string row24 = "";
    int lookups = 0;
  } cases[] = {
      {.system = "10.1.2.3"},
      {.system = "0x7f.1"},
      {.system = "1abc", .result = -1, .keys = 1, .row24 = std::string("Invalid host name:  <1abc>,") + any_key},
      {.system = "mailhub", .lookups = 1},
      {.system = "nosuch",
       .status = 1,
       .result = -1,
       .keys = 1,
       .row24 = std::string("No such host:  <nosuch>,") + any_key,
       .lookups = 1},
      {.system = "busy", .status = 2, .result = -1, .row24 = "<busy> unavailable.  Try again later...", .lookups = 1},
      {.system = "broken",
       .status = 3,
       .result = -1,
       .keys = 1,
       .row24 = std::string("Host DNS error on <broken>,") + any_key,
       .lookups = 1},
      {.system = "noaddr",
       .status = 4,
       .result = -1,
       .keys = 1,
       .row24 = std::string("No IP address for host <noaddr>,") + any_key,
       .lookups = 1},
      {.system = "odd",
       .status = 9,
       .result = -1,
       .keys = 1,
       .row24 = std::string("Unknown error:  '9' - Call Supervisor,") + any_key,
       .lookups = 1},
  };
  MailHost host(0);
  static int status;
  // Stands in for the name server. A failure leaves its status in net_error, from which
  // resolve_host picks the message; a status it does not know, such as 9, is shown as a number.
  platform::net_stand_ins().host_lookup = [](const char*, platform::HostEntry& e) {
    ++lookups;
    if (status != 0) {
      platform::net_error() = status;
      return false;
    }
    e.address_length = 4;
    const uint8_t loopback[4] = {127, 0, 0, 1};
    std::memcpy(e.address, loopback, 4);
    return true;
  };
  // resolve_host also looks up the port, by the service name it finds here.
  std::snprintf(connection.service_name, sizeof connection.service_name, "smtp");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.system);
    clear_screen(attr_black);
    set_profile(c.system, "ann", "secret");
    status = c.status;
    lookups = 0;
    keys(c.keys);
    uint64_t ticks = platform::tick_total();
    EXPECT_EQ(resolve_host(), c.result);
    EXPECT_EQ(platform::scripted_keys_left(), 0u);
    EXPECT_EQ(lookups, c.lookups);
    EXPECT_EQ(row(24), c.row24);
    EXPECT_EQ(row(23), "");
    // Status 2 is the one failure that waits for no key: it shows a status message for a time, so
    // its keys field stays 0 and the clock is checked instead.
    if (c.status == 2) {
      EXPECT_EQ(row_attr(24), attr_status);
      EXPECT_GE(platform::tick_total() - ticks, 54u);
    }
    if (c.result == 0) {
      const platform::SocketAddress& a = connection.socket_address;
      EXPECT_EQ(a.family, 2);
      EXPECT_NE(a.port, 0);
      uint32_t expected = c.lookups ? 0x7F000001 : ntohl(platform::net_inet_addr(c.system));
      uint32_t got;
      std::memcpy(&got, a.address, 4);
      EXPECT_EQ(ntohl(got), expected);
    }
  }
}

TEST_F(NetSession, ServicesFileWithoutSmtp) {
  MailHost host(0);
  // Must come after the host is made, because it replaces the services file that belongs to it.
  // The stream is a temporary, so the file is written and closed before resolve_host looks at it.
  std::ofstream(host.services()) << "pop 2109/tcp\nvesk 2110/tcp\n";
  // Keeps the machine's own services database from supplying smtp, which would hide that the file
  // lacks it.
  platform::net_stand_ins().system_service = [](const char*, const char*, platform::ServiceEntry&) {
    return false;
  };
  std::snprintf(connection.service_name, sizeof connection.service_name, "smtp");
  keys(1);
  EXPECT_EQ(resolve_host(), -1);
  EXPECT_EQ(row(24), std::string("Unknown Service - <smtp> on <localhost>,") + any_key);
  EXPECT_EQ(platform::scripted_keys_left(), 0u);
}

// Connect attempts: a time-out or a busy address is tried again at once, five attempts in
// all; any other failure is reported after the first.
TEST_F(NetSession, ConnectAttempts) {
  static int attempts;
  static int fail_first;
  static int error;
  // With 99 failures the real connect is out of reach, so attempts shows the limit itself: 5 for a
  // time-out, 1 for a refusal. With 4 failures the fifth and last attempt gets through, which
  // shows the limit is not one too low.
  struct Case {
    const char* name;
    int error;
    int failures;  // attempts that fail before the real connect is let through
    int result;
    int attempts;
    std::string row23 = "", row24 = "";
  } cases[] = {
      {.name = "refused",
       .error = 61,
       .failures = 99,
       .result = -1,
       .attempts = 1,
       .row23 = "CONNECT failure to <pop> server on <localhost>,",
       .row24 = std::string("ERRNO='61' (Host may be down),") + any_key},
      {.name = "unreachable",
       .error = 65,
       .failures = 99,
       .result = -1,
       .attempts = 1,
       .row23 = "CONNECT failure to <pop> server on <localhost>,",
       .row24 = std::string("ERRNO='65' (Host may be down),") + any_key},
      {.name = "always timing out",
       .error = 60,
       .failures = 99,
       .result = -1,
       .attempts = 5,
       .row23 = "CONNECT failure to <pop> server on <localhost>,",
       .row24 = std::string("ERRNO='60' (Host may be down),") + any_key},
      {.name = "address in use twice", .error = 48, .failures = 2, .result = 0, .attempts = 3},
      {.name = "timed out four times", .error = 60, .failures = 4, .result = 0, .attempts = 5},
  };
  // One message is waiting, so a connection that gets through also logs in and returns 0; an empty
  // mailbox would turn it into -1.
  MailHost host(1);
  platform::net_stand_ins().connect = [](int handle, const platform::SocketAddress& a) {
    if (++attempts <= fail_first) {
      platform::net_error() = error;
      return -1;
    }
    platform::net_stand_ins().connect = nullptr;
    int r = platform::net_connect(handle, a, sizeof a);
    return r;
  };
  auto stand_in = platform::net_stand_ins().connect;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    clear_screen(attr_black);
    platform::net_stand_ins().connect = stand_in;
    attempts = 0;
    fail_first = c.failures;
    error = c.error;
    keys(c.result ? 1 : 0);
    EXPECT_EQ(connect_service("pop"), c.result);
    EXPECT_EQ(attempts, c.attempts);
    EXPECT_EQ(row(23), c.row23);
    EXPECT_EQ(row(24), c.row24);
    EXPECT_EQ(platform::scripted_keys_left(), 0u);
    if (c.result == 0) close_session();
  }
}

TEST_F(NetSession, SocketCreationFailure) {
  MailHost host(0);
  std::snprintf(connection.service_name, sizeof connection.service_name, "pop");
  // Done while descriptors are still free, so that the failure below comes from making the socket
  // and not from the lookups before it.
  ASSERT_EQ(resolve_host(), 0);
  // Run the process out of descriptors so that the socket cannot be made.
  rlimit saved{};
  ::getrlimit(RLIMIT_NOFILE, &saved);
  rlimit low = saved;
  // Only the soft limit is lowered, which keeps the loop below short and lets the saved value be
  // put back without privileges.
  low.rlim_cur = 64;
  ::setrlimit(RLIMIT_NOFILE, &low);
  std::vector<int> held;
  // Duplicates descriptor 0 until dup fails, at which point the next socket fails too, with error
  // 24, too many open files.
  for (int fd; (fd = ::dup(0)) >= 0;) held.push_back(fd);
  keys(1);
  EXPECT_EQ(open_connection(), -1);
  // The descriptors and the limit are given back before the rows are checked, so a failed check
  // does not leave later tests without them.
  for (int fd : held) ::close(fd);
  ::setrlimit(RLIMIT_NOFILE, &saved);
  EXPECT_EQ(row(23), "SOCKET failed for <pop> server on <localhost>,");
  EXPECT_EQ(row(24), std::string("ERRNO='24',") + any_key);
}

// A failed connect or login closes its socket: no caller does, and repeated failures must
// not use up the descriptors.
TEST_F(NetSession, FailuresLeaveNoDescriptorOpen) {
  struct Case {
    std::vector<std::string> options;
    int messages;
    const char* password;
  } cases[] = {
      {{"--misbehave", "refuse"}, 0, "secret"},
      {{"--misbehave", "bad-greeting"}, 0, "secret"},
      {{}, 2, "wrong"},
      {{}, 0, "secret"},  // no messages
  };
  for (const Case& c : cases) {
    MailHost host(c.messages, c.options);
    set_profile("localhost", "ann", c.password);
    // Counted after the host is up, so that its own descriptors are in both numbers. One socket
    // left open per failure would add 20 by the end.
    int before = open_descriptors();
    for (int i = 0; i < 20; ++i) {
      // A key is offered in every round, although the empty mailbox takes none; the clearing below
      // removes it, so the script does not grow over the rounds.
      keys(1);
      EXPECT_EQ(connect_service("pop"), -1);
      platform::clear_scripted_keys();
    }
    EXPECT_EQ(open_descriptors(), before);
  }
}

TEST_F(NetSession, ReplyBufferIsZeroedAndBounded) {
  MailHost host(1, {"--misbehave", "overlong"});
  std::snprintf(connection.service_name, sizeof connection.service_name, "pop");
  ASSERT_EQ(resolve_host(), 0);
  ASSERT_EQ(open_connection(), 0);
  // Fills the buffer with something other than zero, so that a byte read_reply fails to clear can
  // be seen.
  std::memset(connection.reply_buffer, 'z', sizeof connection.reply_buffer);
  ASSERT_EQ(read_reply(), 0);
  EXPECT_EQ(connection.reply_length, 1024);
  EXPECT_EQ(connection.reply_buffer[0], '+');
  EXPECT_EQ(connection.reply_buffer[1024], '\0');
  // The rest of the reply comes with the next read, the buffer zeroed behind it.
  ASSERT_EQ(read_reply(), 0);
  EXPECT_GT(connection.reply_length, 0);
  // Holds only if everything behind the second, shorter reply is zero: strlen would run on into
  // the first 1024 bytes if they were still there.
  EXPECT_EQ(std::strlen(connection.reply_buffer), static_cast<size_t>(connection.reply_length));
  platform::net_close(connection.socket_handle);
}

// SMTP: the reply overwrites the buffer from a single blank, without a terminator of its own,
// and one read takes at most 512 bytes.
TEST_F(NetSession, SmtpExchange) {
  {
    MailHost host(0);
    std::snprintf(connection.service_name, sizeof connection.service_name, "smtp");
    ASSERT_EQ(resolve_host(), 0);
    ASSERT_EQ(open_connection(), 0);
    // open_connection leaves the greeting unread. It has to be taken here, or smtp_exchange would
    // return it as the answer to the NOOP.
    ASSERT_GT(platform::net_read(connection.socket_handle, connection.smtp_buffer, 512), 0);
    std::string command = "NOOP a command longer than its reply\n";
    std::snprintf(connection.smtp_buffer, Connection::smtp_size, "%s", command.c_str());
    ASSERT_EQ(smtp_exchange(), 0);
    std::string reply = "250 OK\r\n";
    EXPECT_EQ(connection.reply_length, static_cast<int16_t>(reply.size()));
    // The 8 bytes of the reply replace the first 8 of the command and the rest stays: "250 OK\r\n"
    // is followed by "ommand longer than its reply". A reader of smtp_buffer therefore has to go
    // by reply_length, not by the terminator.
    EXPECT_EQ(std::string(connection.smtp_buffer), reply + command.substr(reply.size()));
    EXPECT_EQ(close_session(), 0);
    EXPECT_NE(host.log().find(R"("received": "NOOP a command longer than its reply\nQUIT \n")"),
              std::string::npos);
  }
  {
    MailHost host(0, {"--misbehave", "overlong"});
    ASSERT_EQ(resolve_host(), 0);
    ASSERT_EQ(open_connection(), 0);
    // Marks the buffer with 'q' up to its last byte, so that the end of what the reply wrote can
    // be found. The command then takes the first 9 bytes, its terminator included.
    std::memset(connection.smtp_buffer, 'q', Connection::smtp_size - 1);
    std::snprintf(connection.smtp_buffer, 10, "HELO vm\n");
    // Here the greeting was not read beforehand, so the exchange takes it as its reply; it is the
    // overlong text the test needs.
    ASSERT_EQ(smtp_exchange(), 0);
    EXPECT_EQ(connection.reply_length, 512);
    EXPECT_EQ(std::string(connection.smtp_buffer, 3), "220");
    // The first byte after the 512 still has its mark, so the read neither went further nor put a
    // terminator there.
    EXPECT_EQ(connection.smtp_buffer[512], 'q');
    EXPECT_EQ(connection.smtp_buffer[Connection::smtp_size - 1], '\0');
    platform::net_close(connection.socket_handle);
  }
  EXPECT_EQ(row(24), "");
}

// Writes and reads on a connection that is gone report the error number and the host.
TEST_F(NetSession, WriteAndReadErrors) {
  MailHost host(0);
  std::snprintf(connection.service_name, sizeof connection.service_name, "smtp");
  ASSERT_EQ(resolve_host(), 0);
  ASSERT_EQ(open_connection(), 0);
  // Closes the socket but leaves its number in connection, so the calls below use a dead handle
  // and fail with error 9, bad file descriptor.
  platform::net_close(connection.socket_handle);
  struct Case {
    int (*operation)();
    std::string row24;
  } cases[] = {
      {send_command, "Recv Write Error:  '9' on <localhost>,"},
      {read_reply, "Recv Read Error:  '9' on <localhost>,"},
      {smtp_exchange, "Send Write Error:  '9' on <localhost>,"},
  };
  // Both buffers need a command, as send_command sends from command_buffer and smtp_exchange from
  // smtp_buffer.
  std::snprintf(connection.command_buffer, sizeof connection.command_buffer, "READ 1 \n");
  std::snprintf(connection.smtp_buffer, Connection::smtp_size, "DATA\n");
  for (const Case& c : cases) {
    clear_screen(attr_black);
    keys(1);
    EXPECT_EQ(c.operation(), -1);
    EXPECT_EQ(row(24), c.row24 + any_key);
    EXPECT_EQ(platform::scripted_keys_left(), 0u);
  }
  // A failure leaves -1 here, so the size of an earlier reply cannot be taken for a new one.
  EXPECT_EQ(connection.reply_length, -1);
  // close_session still tries its QUIT, shows both failures, and reports the failed close.
  keys(2);
  EXPECT_EQ(close_session(), -1);
  EXPECT_EQ(platform::scripted_keys_left(), 0u);
  EXPECT_EQ(row(24), std::string("Recv Read Error:  '9' on <localhost>,") + any_key);
}

TEST_F(NetSession, SmtpReadError) {
  // The stalled host accepts the connection and sends nothing. The write therefore succeeds and
  // the read runs out of time, which gives "Send Read Error" with 60 and not the write error of
  // the test above.
  MailHost host(0, {"--misbehave", "stall"});
  ::setenv("KVHOST_READ_TIMEOUT", "1", 1);
  std::snprintf(connection.service_name, sizeof connection.service_name, "smtp");
  ASSERT_EQ(resolve_host(), 0);
  ASSERT_EQ(open_connection(), 0);
  std::snprintf(connection.smtp_buffer, Connection::smtp_size, "HELO vm\n");
  keys(1);
  EXPECT_EQ(smtp_exchange(), -1);
  EXPECT_EQ(row(24), std::string("Send Read Error:  '60' on <localhost>,") + any_key);
  EXPECT_EQ(connection.reply_length, -1);
  platform::net_close(connection.socket_handle);
}
