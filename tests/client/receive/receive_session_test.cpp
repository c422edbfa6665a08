// Receive sessions against the local mail host: the listing into "korvel.hdr", the list's
// movements, tags, the opened mark, and the numbering of messages while the mailbox changes.
#include <gtest/gtest.h>

#include <fstream>
#include <regex>

#include "client/receive/receive_mail.h"
#include "client/receive/receive_state.h"
#include "client/state/attributes.h"
#include "platform/console/keyboard.h"
#include "receive_fixture.h"
#include "tests/support/mail_host.h"

namespace {

namespace keys = platform::keys;

class ReceiveSession : public ReceiveTest {
 protected:
  // How many times `needle` occurs in the host's log.
  static int count(const std::string& text, const std::string& needle) {
    int n = 0;
    for (size_t at = text.find(needle); at != std::string::npos; at = text.find(needle, at + 1)) ++n;
    return n;
  }
  // The Maildir file of message n (oldest first, as the fixture names them).
  static std::filesystem::path message_file(const MailHost& host, int n) {
    for (const char* sub : {"new", "cur"})
      for (auto& e : std::filesystem::directory_iterator(host.folder() / "Maildir" / sub))
        if (e.path().filename().string().rfind("10000" + std::to_string(100 + n), 0) == 0) return e.path();
    return {};
  }
};

// Thirty messages are stored as thirty 78-byte records, newest first, and the first twelve
// are shown with byte k of a record at column k - 4.
TEST_F(ReceiveSession, ListingFillsTheIndexAndTheFirstWindow) {
  MailHost host(30);
  platform::script_keys({keys::esc});
  EXPECT_EQ(receive_session(), 0);
  std::string index = read_file("korvel.hdr");
  ASSERT_EQ(index.size(), 30u * 78);
  EXPECT_EQ(receive_state.record_count, 30);
  EXPECT_EQ(receive_state.base_count, 30);
  for (int k = 0; k <= 30; ++k) EXPECT_EQ(receive_state.record_offsets[k], 78 * k);
  for (int k = 0; k < 30; ++k) EXPECT_EQ(index.substr(78 * k + 76, 2), "\r\n");
  EXPECT_EQ(index.substr(0, 2), "30");
  EXPECT_EQ(index.substr(78 * 29, 2), "1 ");
  for (int i = 0; i < 12; ++i) {
    for (int k = 10; k < 76; ++k)
      ASSERT_EQ(char_at(8 + i, k - 4), static_cast<uint8_t>(index[78 * i + k])) << i << " " << k;
  }
  EXPECT_EQ(text_at(8, 6 + 45 - 10, 10), "Message 30");
  EXPECT_EQ(attr_at(8, 6), 0x71);  // the highlight, while the loop waited
  std::string log = host.log(2);
  EXPECT_NE(log.find("HEAD \\nACK \\n"), std::string::npos);
  // One ACK per line, one for the '.', one more after it.
  EXPECT_EQ(count(log, "ACK \\n"), 32);
}

// The movements of the list, as positions (top_record, highlight_row) after each key.
TEST_F(ReceiveSession, MovementKeys) {
  struct Case {
    const char* name;
    int messages;
    std::vector<uint16_t> keys;
    std::vector<std::pair<int, int>> after;  // at each following key wait
  } cases[] = {
      {"5: Down stops on the fifth",
       5,
       {keys::down, keys::down, keys::down, keys::down, keys::down, keys::down},
       {{0, 1}, {0, 2}, {0, 3}, {0, 4}, {0, 4}, {0, 4}}},
      {"5: End, Home, Up at the top",
       5,
       {keys::end, keys::home, keys::up, keys::page_down, keys::page_up},
       {{0, 4}, {0, 0}, {0, 0}, {0, 0}, {0, 0}}},
      {"30: PgDn, PgDn, PgUp, PgUp",
       30,
       {keys::page_down, keys::page_down, keys::page_up, keys::page_up},
       {{12, 0}, {18, 0}, {7, 0}, {0, 0}}},
      {"30: End, Up, Home", 30, {keys::end, keys::up, keys::home}, {{18, 11}, {18, 10}, {0, 0}}},
      {"30: Down on the last row scrolls by one",
       30,
       {keys::end, keys::page_up, keys::end, keys::down},
       {{18, 11}, {7, 0}, {18, 11}, {18, 11}}},
      {"30: Down past the window",
       30,
       {keys::down, keys::down, keys::down, keys::down, keys::down, keys::down, keys::down, keys::down,
        keys::down, keys::down, keys::down, keys::down, keys::down},
       {{0, 1},
        {0, 2},
        {0, 3},
        {0, 4},
        {0, 5},
        {0, 6},
        {0, 7},
        {0, 8},
        {0, 9},
        {0, 10},
        {0, 11},
        {1, 11},
        {2, 11}}},
      {"30: Up on the first row scrolls back",
       30,
       {keys::page_down, keys::up, keys::up},
       {{12, 0}, {11, 0}, {10, 0}}},
      {"keypad digits and shifted arrows by scan code",
       30,
       {0x5132, 0x5032, 0x4838},
       {{12, 0}, {12, 1}, {12, 0}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MailHost host(c.messages);
    waits_.clear();
    std::vector<uint16_t> script = c.keys;
    script.push_back(keys::esc);
    platform::script_keys(script);
    EXPECT_EQ(receive_session(), 0);
    ASSERT_EQ(waits_.size(), c.keys.size() + 1);
    for (size_t i = 0; i < c.after.size(); ++i) {
      EXPECT_EQ(waits_[i + 1].top, c.after[i].first) << "after key " << i;
      EXPECT_EQ(waits_[i + 1].row, c.after[i].second) << "after key " << i;
    }
  }
}

// F5 sets '*' in byte 67 of the highlighted record and the mark at column 63; a second F5
// takes both back.
TEST_F(ReceiveSession, TagToggleTwice) {
  MailHost host(5);
  std::vector<std::string> marks;
  std::vector<int> counts;
  watch([&] {
    std::ifstream in("korvel.hdr", std::ios::binary);
    std::string index((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    marks.push_back(index.size() > 78 + 67 ? std::string(1, index[78 + 67]) + text_at(9, 63, 1) : "?");
    counts.push_back(receive_state.tagged_count);
  });
  platform::script_keys({keys::down, keys::f5, keys::f5, keys::esc});
  EXPECT_EQ(receive_session(), 0);
  ASSERT_EQ(marks.size(), 4u);
  EXPECT_EQ(marks[1], "  ");
  EXPECT_EQ(marks[2], "**");
  EXPECT_EQ(counts[2], 1);
  EXPECT_EQ(marks[3], "  ");
  EXPECT_EQ(counts[3], 0);
  EXPECT_EQ(read_file("korvel.hdr").size(), 5u * 78);
}

// The first View of a message sends one MDFY and shows "OPENED  "; viewing it again neither
// fetches it nor sends MDFY.
TEST_F(ReceiveSession, FirstViewMarksOpenedOnce) {
  MailHost host(3);
  std::vector<std::string> status;
  watch([&] { status.push_back(text_at(9, 64, 8)); });
  // Down, View (Esc leaves the browser), ENTER (View again), Esc.
  platform::script_keys({keys::down, keys::f2, keys::esc, keys::enter, keys::esc, keys::esc});
  EXPECT_EQ(receive_session(), 0);
  std::string log = host.log(4);
  EXPECT_EQ(count(log, "READ "), 1) << log;
  EXPECT_EQ(count(log, "MDFY "), 1) << log;
  EXPECT_NE(log.find("MDFY 2 \\n"), std::string::npos) << log;
  EXPECT_EQ(status.back(), "OPENED  ");
  EXPECT_EQ(read_file("korvel.hdr").substr(78 + 68, 8), "OPENED  ");
  EXPECT_NE(read_file("korvel.rec").find("Subject: Message 2\r\n"), std::string::npos);
  EXPECT_STREQ(reply_fields.reply_subject, "Message 2");
  EXPECT_STREQ(reply_fields.reply_address, "Sender");
  EXPECT_NE(message_file(host, 2).string().find(",S"), std::string::npos);
}

// A message delivered while the list is shown moves the old ones down the host's list: the
// highlighted message is still the one fetched and marked opened.
TEST_F(ReceiveSession, NewMailDuringTheListChangesNoNumber) {
  MailHost host(4);
  bool delivered = false;
  watch([&] {
    if (delivered) return;
    delivered = true;
    std::ofstream(host.folder() / "Maildir" / "new" / "10000200.test")
        << "From: Late <late@localhost>\nSubject: Arrived later\n\nLate.\n";
  });
  // The third record from the top is message 2.
  platform::script_keys({keys::down, keys::down, keys::f2, keys::esc, keys::esc});
  EXPECT_EQ(receive_session(), 0);
  EXPECT_NE(read_file("korvel.rec").find("Subject: Message 2\r\n"), std::string::npos);
  std::string log = host.log(4);
  EXPECT_NE(log.find("READ 2 \\n"), std::string::npos) << log;
  EXPECT_NE(log.find("MDFY 4 \\n"), std::string::npos) << log;  // message 2 of 5, newest first
  EXPECT_NE(message_file(host, 2).string().find(",S"), std::string::npos);
  EXPECT_EQ(message_file(host, 3).string().find(",S"), std::string::npos);
}

// Messages removed by another client make the numbers unsafe: the client says so and lists
// the mailbox again instead of fetching a guessed number.
TEST_F(ReceiveSession, RemovedMailStartsTheSessionAgain) {
  MailHost host(4);
  bool removed = false;
  watch([&] {
    if (removed) return;
    removed = true;
    std::filesystem::remove(message_file(host, 4));
  });
  platform::script_keys({keys::f2, keys::enter, keys::esc});
  EXPECT_EQ(receive_session(), 1);
  EXPECT_EQ(platform::scripted_keys_left(), 1u);
  EXPECT_EQ(messages().back(), "Mailbox changed on <localhost>, listed again," + any_key);
  EXPECT_EQ(host.log(3).find("READ"), std::string::npos);
  // The next session lists the three that are left.
  EXPECT_EQ(receive_session(), 0);
  EXPECT_EQ(receive_state.record_count, 3);
}

// An empty mailbox and a wrong password end the receive and clear the password, so the next
// receive asks for it again.
TEST_F(ReceiveSession, FirstLoginFailuresClearThePassword) {
  struct Case {
    const char* name;
    int messages;
    const char* password;
    int keys;
    std::string message;
  } cases[] = {
      {.name = "empty mailbox",
       .messages = 0,
       .password = "secret",
       .keys = 0,
       .message = "You Have No Messages on <localhost>..."},
      {.name = "wrong password",
       .messages = 3,
       .password = "wrong",
       .keys = 1,
       .message = "Msg=<- Wrong user name or password>," + any_key},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MailHost host(c.messages);
    std::strcpy(profile.password, c.password);
    waits_.clear();
    for (int i = 0; i < c.keys; ++i) platform::script_keys({keys::enter});
    EXPECT_EQ(receive_mail(), 0);
    EXPECT_EQ(platform::scripted_keys_left(), 0u);
    EXPECT_EQ(trimmed(24), c.message);
    for (char b : profile.password) EXPECT_EQ(b, '\0');
    EXPECT_FALSE(std::filesystem::exists("korvel.hdr"));
  }
}

// Leaving the receive screen empties the reply address taken from a fetched message.
TEST_F(ReceiveSession, LeavingClearsTheReplyAddress) {
  MailHost host(2);
  platform::script_keys({keys::f2, keys::esc, keys::esc});
  std::string during;
  watch([&] { during = reply_fields.reply_address; });
  EXPECT_EQ(receive_mail(), 0);
  EXPECT_EQ(during, "Sender");
  EXPECT_STREQ(reply_fields.reply_address, "");
  EXPECT_STREQ(reply_fields.reply_subject, "Message 2");
}

}  // namespace
