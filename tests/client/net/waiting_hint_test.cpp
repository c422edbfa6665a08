// The hint of a slow mail host on row 24, and the row given back as it was when the read
// returns, against a listener of the test's own that answers late.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>

#include "client/net/connection.h"
#include "client/net/session.h"
#include "client/net/waiting_hint.h"
#include "client/state/attributes.h"
#include "client/state/message_line.h"
#include "client/state/profile.h"
#include "platform/net/net.h"
#include "tests/support/scoped_env.h"
#include "tests/support/screen_fixture.h"

namespace {

class WaitingHint : public ScreenTest {
 protected:
  void SetUp() override {
    ScreenTest::SetUp();
    std::snprintf(profile.system, sizeof profile.system, "mail.org");
    set_message("Checking password... ");
    show_status();
  }
  void TearDown() override {
    platform::net_set_long_read_notice({});
    ScreenTest::TearDown();
  }
  static std::string row24() { return text_at(24, 0, 80); }
  // The host's own read time-out, whatever an earlier test in the process left set: the
  // slow reply comes after more than two seconds.
  ScopedEnv read_timeout_{"KVHOST_READ_TIMEOUT", nullptr};
};

std::string trimmed(const std::string& text) {
  const auto first = text.find_first_not_of(' ');
  return first == std::string::npos ? "" : text.substr(first, text.find_last_not_of(' ') - first + 1);
}

TEST_F(WaitingHint, ShowsWhatItWaitsForAndGivesTheRowBack) {
  const std::string progress = row24();
  const std::string progress_text = message_line.text;
  show_waiting_hint();
  EXPECT_EQ(trimmed(row24()), "Still waiting for <mail.org>, Ctrl-C ends KORVEL...");
  EXPECT_EQ(attr_at(24, 40), attr_status);
  take_back_waiting_hint();
  EXPECT_EQ(row24(), progress);
  EXPECT_TRUE(screen_test::attr_run(24, 0, 80, attr_status));
  EXPECT_EQ(message_line.text, progress_text);
  // A second take-back, with nothing shown, changes nothing.
  set_message("Later text");
  take_back_waiting_hint();
  EXPECT_STREQ(message_line.text, "Later text");
}

// A reply that takes longer than two seconds: the hint came during the read (the peer looks
// at the screen before it answers) and the progress text is back after it.
TEST_F(WaitingHint, AReadOfASlowHostShowsItForItsWait) {
  install_waiting_hint();
  int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  ASSERT_EQ(::listen(listener, 1), 0);
  socklen_t length = sizeof address;
  ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length);
  platform::SocketAddress to{};
  to.family = platform::af_inet;
  to.port = address.sin_port;
  to.address[0] = 127;
  to.address[3] = 1;
  connection.socket_handle = static_cast<int16_t>(platform::net_socket(platform::af_inet, platform::sock_stream, 0));
  ASSERT_EQ(platform::net_connect(connection.socket_handle, to, 16), 0);
  int peer = ::accept(listener, nullptr, nullptr);
  const std::string progress = row24();
  std::string during;
  std::jthread slow([&] {
    // Past the two seconds, then as long as a loaded machine keeps the reader from drawing.
    std::this_thread::sleep_for(std::chrono::milliseconds(2600));
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while ((during = trimmed(row24())).find("Still waiting") == std::string::npos &&
           std::chrono::steady_clock::now() < give_up)
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    (void)::send(peer, "+ late\n", 7, 0);
  });
  EXPECT_EQ(read_reply(), 0);
  slow.join();
  EXPECT_STREQ(connection.reply_buffer, "+ late\n");
  EXPECT_EQ(during, "Still waiting for <mail.org>, Ctrl-C ends KORVEL...");
  EXPECT_EQ(row24(), progress);
  ::close(peer);
  ::close(listener);
  platform::net_close(connection.socket_handle);
}

}  // namespace
