// The questions of the receive screen's actions, where they stand and what Escape at each
// of them leaves behind, and the actions that cannot finish, against the local mail host.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "client/receive/receive_mail.h"
#include "client/state/attributes.h"
#include "platform/console/keyboard.h"
#include "receive_fixture.h"
#include "tests/support/mail_host.h"

namespace {

namespace keys = platform::keys;

class MessageActions : public ReceiveTest {
 protected:
  void SetUp() override {
    ReceiveTest::SetUp();
    ::setenv("KVHOST_PRINTER", ("cat >> " + (dir_ / "printed")).c_str(), 1);
  }
  void TearDown() override {
    ::unsetenv("KVHOST_PRINTER");
    platform::clear_scripted_keys();
    ReceiveTest::TearDown();
  }
};

int stored_messages(const MailHost& host) {
  int n = 0;
  for (const char* sub : {"new", "cur"})
    for (auto& entry : std::filesystem::directory_iterator(host.folder() / "Maildir" / sub))
      n += entry.is_regular_file();
  return n;
}

struct Question {
  const char* what;
  std::vector<uint16_t> keys;  // up to the question, which is answered with Escape
  const char* text;
  int text_column;  // -1: centred on the message line
  int answer_column, answer_attribute;
  const char* preset;
  int session_result;  // 1: the session starts again, 0: the list was left with Escape
};

// Every question shows its text and its preset answer where the user expects them, and
// Escape at any of them prints, saves, deletes and sends nothing.
TEST_F(MessageActions, QuestionsAndEscape) {
  const uint16_t y = 0x1579, enter = keys::enter, esc = keys::esc;
  const Question questions[] = {
      {"print, tags",
       {keys::f5, keys::f3},
       "DO YOU WANT TO PRINT ALL TAGGED EMAIL FILES (Y/N)? ",
       -1,
       66,
       attr_status,
       "y",
       0},
      {"print", {keys::f3}, "IS YOUR PRINTER ONLINE (Y/N)?", 25, 56, attr_normal, "y", 0},
      {"print, tags, then",
       {keys::f5, keys::f3, y, enter},
       "IS YOUR PRINTER ONLINE (Y/N)?",
       25,
       56,
       attr_normal,
       "y",
       0},
      {"save, tags",
       {keys::f5, keys::f4},
       "DO YOU WANT TO SAVE ALL TAGGED EMAIL FILES (Y/N)? ",
       -1,
       65,
       attr_status,
       "y",
       0},
      {"save", {keys::f4}, "ENTER '?' OR DOS MAILBOX PATH-FILENAME:", 1, 42, attr_field, "korvel.box", 0},
      {"delete, tags",
       {keys::f5, keys::f6},
       "   DO YOU WANT TO DELETE ALL TAGGED EMAIL FILES (Y/N)? ",
       -1,
       68,
       attr_status,
       "y",
       1},
      {"delete",
       {keys::f6},
       "ARE YOU SURE YOU WANT TO DELETE THIS EMAIL FILE (Y/N)? ",
       -1,
       68,
       attr_status,
       "y",
       1},
      {"forward", {keys::f8}, "DO YOU WANT TO EDIT THIS FORWARD MAIL (Y/N)?", 16, 62, attr_normal, "n", 1},
      {"forward, then",
       {keys::f8, enter},
       "DO YOU WANT TO SEND THIS FORWARD USING 'MAIL MANY' (Y/N)?",
       10,
       69,
       attr_normal,
       "n",
       1},
  };
  for (const Question& q : questions) {
    MailHost host(3);
    receive_state = ReceiveState{};
    bool seen = false;
    std::string shown_text, preset;
    int preset_attribute = -1;
    watch([&] {
      if (seen || text_at(24, 0, 80).find(q.text) == std::string::npos) return;
      seen = true;
      const int length = static_cast<int>(std::string(q.text).size());
      shown_text = q.text_column < 0 ? q.text : text_at(24, q.text_column, length);
      const int preset_length = static_cast<int>(std::string(q.preset).size());
      preset = text_at(24, q.answer_column, preset_length);
      preset_attribute = attr_at(24, q.answer_column);
    });
    std::vector<uint16_t> script = q.keys;
    script.push_back(esc);                             // at the question
    if (q.session_result == 0) script.push_back(esc);  // the list is left
    platform::script_keys(script);
    EXPECT_EQ(receive_session(), q.session_result) << q.what;
    EXPECT_EQ(platform::scripted_keys_left(), 0u) << q.what;
    platform::clear_scripted_keys();
    EXPECT_TRUE(seen) << q.what;
    EXPECT_EQ(shown_text, q.text) << q.what;
    EXPECT_EQ(preset, q.preset) << q.what;
    EXPECT_EQ(preset_attribute, q.answer_attribute) << q.what;
    std::string log = host.log(2);
    EXPECT_EQ(log.find("ACKD"), std::string::npos) << q.what;
    EXPECT_EQ(log.find("DATA"), std::string::npos) << q.what;
    EXPECT_FALSE(files().count("printed")) << q.what;
    EXPECT_FALSE(files().count("korvel.box")) << q.what;
    EXPECT_EQ(stored_messages(host), 3) << q.what;
  }
}

// A viewer or an editor that cannot be started is reported, and the action ends as an Escape
// would: nothing shown counts as opened, nothing unedited is sent.
TEST_F(MessageActions, AProgramThatCannotStartEndsTheAction) {
  const uint16_t y = 0x1579, enter = keys::enter, esc = keys::esc;
  const struct {
    const char* what;
    char* field;  // profile.viewer or profile.editor
    std::vector<uint16_t> keys;
    int session_result;
  } cases[] = {
      {"view", profile.viewer, {keys::f2, enter, esc}, 0},
      {"reply", profile.editor, {keys::f9, enter}, 1},
      {"forward, edited", profile.editor, {keys::f8, y, enter, enter}, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    MailHost host(2);
    receive_state = ReceiveState{};
    profile.viewer[0] = profile.editor[0] = '\0';
    std::snprintf(c.field, sizeof profile.viewer, "nosuchprog");
    waits_.clear();
    platform::script_keys(c.keys);
    EXPECT_EQ(receive_session(), c.session_result);
    EXPECT_EQ(platform::scripted_keys_left(), 0u);
    platform::clear_scripted_keys();
    const std::vector<std::string> shown = messages();
    EXPECT_NE(std::find(shown.begin(), shown.end(), "Could not start 'nosuchprog'," + any_key),
              shown.end());
    EXPECT_NE(read_file("korvel.hdr").at(68), 'O');
    std::string log = host.log(3);
    EXPECT_EQ(log.find("MDFY"), std::string::npos) << log;
    EXPECT_EQ(log.find("MAIL FROM"), std::string::npos) << log;
  }
}

// A disk that fills up in the middle of a Save: the mailbox is taken back to what it was
// before the message, or removed when the Save created it. The file-size limit stands in for
// the full disk; it is set once the message is fetched and lifted when the failure shows.
TEST_F(MessageActions, SaveOnAFullDiskLeavesNoHalfMessage) {
  const std::string earlier = std::string(54, 'e') + "\r\n";
  const struct {
    const char* what;
    bool mailbox_there;
    rlim_t limit;
  } cases[] = {
      {"an existing mailbox is cut back", true, 60},
      {"a mailbox the append created is removed", false, 10},
  };
  struct sigaction ignore {}, old_action {};
  ignore.sa_handler = SIG_IGN;
  ::sigaction(SIGXFSZ, &ignore, &old_action);
  rlimit old_limit{};
  ::getrlimit(RLIMIT_FSIZE, &old_limit);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    MailHost host(1);
    receive_state = ReceiveState{};
    std::filesystem::remove(dir_ / "korvel.box");
    if (c.mailbox_there) dir_.write("korvel.box", earlier);
    bool failure_shown = false;
    watch([&] {
      rlimit limit = old_limit;
      if (text_at(24, 0, 80).find("ENTER '?' OR DOS MAILBOX PATH-FILENAME:") != std::string::npos) {
        limit.rlim_cur = c.limit;
      } else if (text_at(23, 0, 80).find("Could not write the 'korvel.box' file,") != std::string::npos) {
        failure_shown = true;
      }
      ::setrlimit(RLIMIT_FSIZE, &limit);
    });
    platform::script_keys({keys::f4, keys::enter, keys::enter, keys::esc});
    EXPECT_EQ(receive_session(), 0);
    EXPECT_EQ(platform::scripted_keys_left(), 0u);
    platform::clear_scripted_keys();
    ::setrlimit(RLIMIT_FSIZE, &old_limit);
    EXPECT_TRUE(failure_shown);
    EXPECT_EQ(files().count("korvel.box"), c.mailbox_there ? 1u : 0u);
    if (c.mailbox_there) { EXPECT_EQ(read_file("korvel.box"), earlier); }
  }
  ::sigaction(SIGXFSZ, &old_action, nullptr);
}

}  // namespace
